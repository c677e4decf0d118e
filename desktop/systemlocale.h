#pragma once
// The user's format settings taken from a Qt locale (the system's by default): Qt's short date and long time
// formats turned into our pattern letters, the separators, the decimal separator and the AM and PM texts.

#include "runtime/formatsettings.h"

#include <QLocale>

namespace tavrin
{

FormatSettings systemFormatSettings(const QLocale& locale = QLocale::system());

} // namespace tavrin

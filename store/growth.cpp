// Every growth of the store's arrays is let through. This file holds this definition alone, so that a definition
// linked in its place leaves the library's object out rather than clashing with it.
#include "store/growth.h"

namespace tavrin::store
{

void checkGrowth() {}

} // namespace tavrin::store

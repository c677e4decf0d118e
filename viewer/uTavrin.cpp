// The main window's work: reading a CSV file into the table, rebuilding the grid's columns, opening and
// saving files, and the commands that call on the grid.

#include "viewer/uTavrin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "runtime/commatext.h"
#include "runtime/failure.h"
#include "runtime/formatsettings.h"
#include "runtime/phases.h"
#include "desktop/application.h"
#include "store/linerecords.h"
#include "widgets/pagecontrol.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

using tavrin::grid::ColumnClass;
using tavrin::store::FieldKind;
using tavrin::store::FieldType;

TfmTavrin* fmTavrin = nullptr;
std::int32_t BlankCount = 0;

namespace
{

const char* const kTableName = "memory.dat";

// The typing of a column reads its sample whole only when it has 8 or 14 characters (a date, a date and time), and
// otherwise its length and two characters within the first six: a longer sample is kept as far as that.
constexpr std::size_t kSampleBytes = 15;
// Header names and samples past those the lists hold are read this many at a time.
constexpr std::size_t kValueBatch = 4096;
// Where a name goes among the names before it is fetched this many names ahead of its test.
constexpr std::size_t kExpectAhead = 8;

// The values `values` into the list, each cut to its first `most` bytes.
void assignValues(std::vector<std::string>& list, const std::vector<std::string_view>& values,
                  std::size_t most = std::string_view::npos)
{
    list.clear();
    list.reserve(values.size());
    for (const std::string_view value : values)
        list.emplace_back(value.substr(0, most));
}

// Runs `cleanup` when the scope is left, normally or by a failure.
template <class Cleanup> class Finally
{
public:
    explicit Finally(Cleanup cleanup) : m_cleanup(std::move(cleanup)) {}
    ~Finally() { m_cleanup(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    Cleanup m_cleanup;
};

// The file dialogs' filter: "*.CSV" matched without regard to case, as users of the format expect.
const QString kCsvFilter = QStringLiteral("CSV (*.[Cc][Ss][Vv])");
const QString kDefaultSuffix = QStringLiteral("CSV");

// The name box of a (Qt-drawn) file dialog.
QLineEdit* nameBox(const QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Shows `name` in the dialog's name box, dropping whatever was typed there last; selectFile alone cannot clear it.
void startWithName(QFileDialog* dialog, const QString& name)
{
    if (QLineEdit* box = nameBox(dialog))
        box->clear();
    if (!name.isEmpty())
        dialog->selectFile(name);
}

// While a name is typed, the dialog selects in its file list each entry the text names on the way, and drops
// the earlier ones only while the name box has the focus; a full path then leaves its folders selected, and that
// selection, not the typed name, becomes the answer (Open stays disabled). The typed name decides instead.
void keepTypedNameInCharge(QFileDialog* dialog)
{
    QLineEdit* box = nameBox(dialog);
    const auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!box || !list)
        return;
    QObject::connect(box, &QLineEdit::textEdited, dialog, [dialog, list](const QString& text) {
        QItemSelectionModel* selection = list->selectionModel();
        const QString typed = QDir::cleanPath(dialog->directory().absoluteFilePath(text));
        for (const QModelIndex& row : selection->selectedRows()) {
            if (row.data(QFileSystemModel::FilePathRole).toString() != typed) {
                selection->clearSelection();
                return;
            }
        }
    });
}

// The program's file dialogs. A save asks before it replaces an existing file, as Qt's own question does but with
// the name shown as plain text: a file's name is not ours, and Qt's question would draw markup in it. A folder
// typed into the name box is entered with the box emptied, ready for a name.
class FileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        const QFileInfo file(chosen.isEmpty() ? QString() : chosen.constFirst());
        if (!chosen.isEmpty() && file.isDir()) {
            QFileDialog::accept();
            enteredFolder();
            return;
        }
        if (acceptMode() == AcceptSave && file.exists() && !replaceConfirmed(file.fileName()))
            return;
        QFileDialog::accept();
    }

    // The name completion's list is a window of its own: it must not outlive the dialog on the screen.
    void done(int result) override
    {
        closeCompletionList();
        QFileDialog::done(result);
    }

private:
    // Qt's question, word for word; "No" keeps the dialog open.
    bool replaceConfirmed(const QString& fileName)
    {
        QMessageBox question(QMessageBox::Warning, windowTitle(),
                             QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(fileName),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setTextFormat(Qt::PlainText);
        question.setDefaultButton(QMessageBox::No);
        return question.exec() == QMessageBox::Yes;
    }

    // Qt moves into the folder but leaves its path in the name box, and the completion list still open from typing
    // it goes on to list the folder's entries.
    void enteredFolder()
    {
        if (QLineEdit* box = nameBox(this))
            box->clear();
        closeCompletionList();
    }

    void closeCompletionList()
    {
        if (const QLineEdit* box = nameBox(this); box && box->completer())
            box->completer()->popup()->hide();
    }
};

// The path the open dialog's answer stands for. A name typed without an extension comes back with ".CSV" added;
// where no such file exists, the one file whose name differs only in the letter case of that suffix (as a
// case-insensitive file system would find it) stands for it.
QString openedPath(const QFileDialog* dialog, const QString& answer)
{
    const QLineEdit* box = nameBox(dialog);
    const QString ending = QLatin1Char('.') + kDefaultSuffix;
    if (!box || !QFileInfo(box->text()).suffix().isEmpty() || !answer.endsWith(ending) || QFileInfo::exists(answer))
        return answer;
    const QFileInfo info(answer);
    const QString stem = info.fileName().chopped(kDefaultSuffix.size());
    QString found;
    for (const QString& name : info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() != info.fileName().size() || !name.startsWith(stem) ||
            !name.endsWith(kDefaultSuffix, Qt::CaseInsensitive))
            continue;
        if (!found.isEmpty())
            return answer;
        found = name;
    }
    return found.isEmpty() ? answer : info.dir().filePath(found);
}

} // namespace

TfmTavrin::TfmTavrin(QWidget* owner) : QMainWindow(owner)
{
    dsData.setDataSet(&tblData);
    buildComponents();
    gridData->setDataSource(&dsData);
    gridData->setKeyField("RecordID");
    setupFileDialogs();
    connectHandlers();
    DropTable();
}

TfmTavrin::~TfmTavrin()
{
    hide();
    DropTable();
    // The grid follows the table; it goes before the table does.
    delete gridData;
    gridData = nullptr;
}

void TfmTavrin::setupFileDialogs()
{
    const auto setup = [this](QFileDialog*& dialog, QFileDialog::AcceptMode mode, const char* name, const char* title) {
        if (!dialog)
            dialog = new FileDialog(this);
        dialog->setObjectName(QString::fromLatin1(name));
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        // The dialog asks its own question before a file is replaced (FileDialog::accept).
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog->setOption(QFileDialog::HideNameFilterDetails, true);
        dialog->setAcceptMode(mode);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(kCsvFilter);
        dialog->setDefaultSuffix(kDefaultSuffix);
        dialog->setWindowTitle(QString::fromLatin1(title));
        keepTypedNameInCharge(dialog);
    };
    setup(diOpen, QFileDialog::AcceptOpen, "diOpen", "Open");
    setup(diSave, QFileDialog::AcceptSave, "diSave", "Save As");
}

// ---- Reading ----------------------------------------------------------------------------------------------

std::string TfmTavrin::QuoteLine(std::string_view line)
{
    return tavrin::quoteLine(line);
}

std::string TfmTavrin::MakeFieldName(const std::string& name)
{
    if (!name.empty())
        return name;
    // Written in place: a header of millions of empty names asks for millions of these.
    constexpr std::string_view kBlank = "Blank";
    std::string result(kBlank.size() + std::numeric_limits<std::int32_t>::digits10 + 1, '\0');
    std::memcpy(result.data(), kBlank.data(), kBlank.size());
    result.resize(static_cast<std::size_t>(
        std::to_chars(result.data() + kBlank.size(), result.data() + result.size(), BlankCount).ptr - result.data()));
    BlankCount = tavrin::checkedAdd<std::int32_t>(BlankCount, 1);
    return result;
}

void TfmTavrin::defineColumn(const std::string& header, std::string_view sample)
{
    auto& defs = tblData.fieldDefs();
    // Past the most fields a table takes only the name and the count matter: creating the table fails on the
    // count, whatever the types. The name is asked for as often as a defined column asks for it.
    if (defs.size() >= tblData.limits().maxFields) {
        try {
            defs.count(MakeFieldName(header));
        } catch (const std::exception&) {
            defs.count(MakeFieldName(header));
        }
        return;
    }
    try {
        FieldType type = FieldType::String;
        int size = 100;
        if (sample.size() >= 6 && sample[2] == '/' && sample[5] == '/') {
            const auto& settings = tavrin::formatSettings();
            tavrin::DayNumber day = 0;
            tavrin::DateTimeMs stamp = 0;
            if (sample.size() == 8 && tavrin::tryReadDate(sample, settings, day)) {
                type = FieldType::Date;
                size = 0;
            } else if (sample.size() == 14 && tavrin::tryReadDateTime(sample, settings, stamp)) {
                type = FieldType::DateTime;
                size = 0;
            }
        }
        defs.add(MakeFieldName(header), type, size, false);
    } catch (const std::exception&) {
        defs.add(MakeFieldName(header), FieldType::String, 100, false);
    }
}

std::size_t TfmTavrin::defineFurtherColumns(tavrin::LineValueReader& names, tavrin::LineValueReader& samples,
                                            std::size_t columns)
{
    const std::vector<std::string_view>* sampleBatch = nullptr;
    std::size_t sampleAt = 0;
    for (const std::vector<std::string_view>* nameBatch = &names.next(kValueBatch); !nameBatch->empty();
         nameBatch = &names.next(kValueBatch)) {
        for (std::size_t at = 0; at < nameBatch->size();) {
            // Each column's sample is taken before anything else of the column.
            if (sampleBatch == nullptr || sampleAt == sampleBatch->size()) {
                sampleBatch = &samples.next(kValueBatch);
                sampleAt = 0;
                if (sampleBatch->empty())
                    tavrin::store::throwListIndexOutOfBounds(columns);
            }
            std::size_t blanks = 0;
            while (at + blanks < nameBatch->size() && sampleAt + blanks < sampleBatch->size() &&
                   (*nameBatch)[at + blanks].empty())
                ++blanks;
            if (blanks == 0 || !countBlankColumns(blanks)) {
                if (at + kExpectAhead < nameBatch->size())
                    tblData.fieldDefs().expect((*nameBatch)[at + kExpectAhead]);
                defineColumn(std::string((*nameBatch)[at]), (*sampleBatch)[sampleAt]);
                blanks = 1;
            }
            at += blanks;
            sampleAt += blanks;
            columns += blanks;
        }
    }
    return columns;
}

bool TfmTavrin::countBlankColumns(std::size_t count)
{
    // Past the most fields a table takes, empty names ask for "Blank" names one after another and are counted:
    // at once, where none of those names was given before and the counter has room for them all.
    auto& defs = tblData.fieldDefs();
    if (defs.size() < tblData.limits().maxFields ||
        count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - BlankCount) ||
        !defs.countBlanks(static_cast<std::uint64_t>(BlankCount), count))
        return false;
    BlankCount += static_cast<std::int32_t>(count);
    return true;
}

void TfmTavrin::LoadFile()
{
    FLines = std::make_unique<tavrin::LineList>();
    FValues = std::make_unique<std::vector<std::string>>();
    FFieldNames = std::make_unique<std::vector<std::string>>();
    FLineNo = -1;
    BlankCount = 1;

    bool linkSuspended = false;
    Finally cleanup([&] {
        spStatus->setCaption(QString());
        pbStatus->setVisible(false);
        FLines.reset();
        FValues.reset();
        FFieldNames.reset();
        if (linkSuspended)
            tblData.enableControls();
    });

    *FLines = tavrin::LineList::readFile(FOpenFileName);
    tavrin::markPhase("read-lines");
    FFieldNames->clear();
    FValues->clear();
    if (FLines->empty())
        return;
    if (FLines->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        tavrin::throwOverflow();
    const auto lineCount = static_cast<std::int32_t>(FLines->size());

    spStatus->setCaption(QStringLiteral("Loading ..."));
    pbStatus->setVisible(true);
    pbStatus->setTotalParts(lineCount);
    pbStatus->setPartsComplete(0);
    tavrin::Application::processMessages();

    std::size_t columns = 0;
    {
        // The field-name list holds as many names as a table takes fields, and one more: a wider header fails
        // on its count, so the names after them are only read on from the header as their columns are defined.
        // Without a first data line the load fails before any name is used: a huge single line is not split.
        const std::string_view header = FLines->size() >= 2 ? (*FLines)[0] : std::string_view();
        tavrin::LineValueReader names(header);
        assignValues(*FFieldNames, names.next(tblData.limits().maxFields));
        FFieldNames->insert(FFieldNames->begin(), "ID");

        tblData.close();
        tblData.setTableName(kTableName);
        tblData.setExclusive(true);
        tblData.disableControls();
        linkSuspended = true;

        auto& defs = tblData.fieldDefs();
        defs.clear();
        // Every name is tested against those before it: room for as many as the header can hold, taken once.
        defs.reserveNames(header.size() / 2 + 1, header.size());
        defs.add("ID", FieldType::AutoInc, 0, true);

        if (FLines->size() < 2)
            tavrin::store::throwListIndexOutOfBounds(1);
        // Only the values that type a column are kept, as far as the typing reads them; a longer line fails
        // later, at its record.
        tavrin::LineValueReader samples((*FLines)[1]);
        if (FFieldNames->size() > 1)
            assignValues(*FValues, samples.next(FFieldNames->size() - 1), kSampleBytes);

        tavrin::setTwoDigitYearWindow(20);

        // Column k's sample is taken before anything else of the column.
        for (std::size_t k = 1; k < FFieldNames->size(); ++k) {
            if (k - 1 >= FValues->size())
                tavrin::store::throwListIndexOutOfBounds(k - 1);
            defineColumn((*FFieldNames)[k], (*FValues)[k - 1]);
        }
        columns = defineFurtherColumns(names, samples, FFieldNames->size() - 1);
        // Leaving here frees the readers' copies of quoted values before the first data line is split again, as
        // the first record: a long quoted value is never held three times.
    }

    auto& indexes = tblData.indexDefs();
    indexes.clear();
    indexes.add("", "ID", true);

    tblData.createTable();
    tblData.open();
    // The file's size bounds the text the records can hold: one arena, never regrown during the load. Room for
    // records is taken for as many full lines (a comma per column) as the file could hold, so blank lines
    // after a wide header take none.
    const std::size_t fullLines = FLines->byteCount() / std::max<std::size_t>(columns, 1);
    tblData.reserve(std::min(FLines->size() - 1, fullLines), FLines->byteCount());
    tavrin::markPhase("define");

    // One record for every data line; the first data line is both the sample for the columns and the first record.
    tavrin::store::LineRecords records(tblData);
    for (FLineNo = 1; FLineNo < lineCount; ++FLineNo) {
        // The table holds its own copy of every value: the file's bytes behind are handed back as the load goes.
        if (FLineNo % 4096 == 0)
            FLines->releaseBefore(static_cast<std::size_t>(FLineNo));
        records.add((*FLines)[static_cast<std::size_t>(FLineNo)]);
        pbStatus->setPartsComplete(FLineNo);
    }
    tavrin::markPhase("insert");

    spStatus->setCaption(QStringLiteral("Redrawing screen ..."));
    pbStatus->setVisible(false);
    tavrin::Application::processMessages();
    linkSuspended = false;
    tblData.enableControls();
    tavrin::markPhase("grid-load");
}

void TfmTavrin::DropTable()
{
    tblData.close();
    try {
        tblData.deleteTable();
    } catch (const std::exception&) {
        // Nothing to delete, or it cannot be deleted: neither matters here.
    }
}

// ---- Grid columns -----------------------------------------------------------------------------------------

ColumnClass TfmTavrin::GetColumnClass(const tavrin::store::Field& field) const
{
    if (field.fieldKind == FieldKind::Lookup)
        return ColumnClass::Lookup;
    switch (field.dataType) {
    case FieldType::Boolean:
        return ColumnClass::Check;
    case FieldType::Date:
    case FieldType::DateTime:
        return ColumnClass::Date;
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
        return ColumnClass::Button;
    default:
        return ColumnClass::Mask;
    }
}

void TfmTavrin::CreateColumns(tavrin::grid::DataGrid* grid)
{
    grid->clearColumns();
    tavrin::store::Table* table = grid->dataSource()->dataSet();
    const std::size_t count = table->fieldCount();
    for (std::size_t i = 0; i < count; ++i) {
        const tavrin::store::Field& field = table->field(i);
        if (!field.visible)
            continue;
        tavrin::grid::GridColumn* column = grid->createColumn(GetColumnClass(field));
        column->setFieldName(field.fieldName);
    }
}

void TfmTavrin::BestFitColumns(tavrin::grid::DataGrid* grid)
{
    // Column by column, in order; the grid reads every row once for all of them.
    std::vector<tavrin::grid::GridColumn*> columns;
    for (int i = 0; i < grid->columnCount(); ++i)
        columns.push_back(grid->column(i));
    grid->bestFit(columns);
}

// ---- Opening ----------------------------------------------------------------------------------------------

void TfmTavrin::miOpenClick()
{
    if (tavrin::Application::operationRunning())
        return;
    startWithName(diOpen, m_lastOpenName);
    if (diOpen->exec() != QDialog::Accepted || diOpen->selectedFiles().isEmpty())
        return;
    m_lastOpenName = diOpen->selectedFiles().constFirst();
    const tavrin::Application::Operation operation;
    OpenFile(openedPath(diOpen, m_lastOpenName).toStdString());
}

void TfmTavrin::OpenFile(const std::string& fileName)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error))
        return;
    DropTable();
    FOpenFileName = fileName;
    tavrin::Application::processMessages();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Finally cleanup([this] {
        BestFitColumns(gridData);
        tavrin::markPhase("best-fit");
        pcTavrin->setActivePage(tsData);
        QApplication::restoreOverrideCursor();
    });
    LoadFile();
    CreateColumns(gridData);
    gridData->setKeyField("ID");
    tavrin::markPhase("columns");
}

// ---- Saving -----------------------------------------------------------------------------------------------

void TfmTavrin::miSaveClick()
{
    if (tavrin::Application::operationRunning())
        return;
    startWithName(diSave, QString());
    if (diSave->exec() != QDialog::Accepted || diSave->selectedFiles().isEmpty())
        return;
    FSaveFileName = diSave->selectedFiles().constFirst().toStdString();
    if (FSaveFileName.empty())
        return;
    const tavrin::Application::Operation operation;
    SaveFile();
}

void TfmTavrin::SaveFile()
{
    FLines = std::make_unique<tavrin::LineList>();
    FValues = std::make_unique<std::vector<std::string>>();
    FFieldNames = std::make_unique<std::vector<std::string>>();

    bool linkSuspended = false;
    Finally cleanup([&] {
        if (linkSuspended)
            tblData.enableControls();
        spStatus->setCaption(QString());
        pbStatus->setVisible(false);
        FLines.reset();
        FValues.reset();
        FFieldNames.reset();
    });

    tblData.disableControls();
    linkSuspended = true;
    if (tblData.active() && tblData.recordCount() > 0) {
        spStatus->setCaption(QStringLiteral("Saving ..."));
        pbStatus->setVisible(true);
        pbStatus->setTotalParts(static_cast<qint64>(tblData.recordCount()));
        pbStatus->setPartsComplete(0);
        tavrin::Application::processMessages();

        for (std::size_t k = 1; k < tblData.fieldCount(); ++k)
            FFieldNames->push_back(tblData.field(k).fieldName);
        const std::string header = tavrin::joinCommaText(*FFieldNames);

        // The lines go on to the file as they are built, wherever the save can take them that way.
        const std::size_t valueCount = FFieldNames->size();
        FLines->streamTo(FSaveFileName, header.size() + 2 + tavrin::store::mostRecordLineBytes(tblData, valueCount));
        FLines->add(header);

        // A record's line is its fields' display texts as comma text, written in place.
        const tavrin::store::RecordCommaText record(tblData, valueCount);
        tblData.first();
        while (!tblData.eof()) {
            char* const line = FLines->lineRoom(record.most());
            FLines->addBuilt(record.write(line, tblData.currentSlot()));
            pbStatus->incPartsByOne();
            tblData.next();
        }
        tavrin::markPhase("build-lines");
    }
    tavrin::writeLinesToFile(FSaveFileName, *FLines);
    tavrin::markPhase("write");
    linkSuspended = false;
    tblData.enableControls();
}

// ---- Commands that call on the grid -----------------------------------------------------------------------

void TfmTavrin::miExpandAllClick()
{
    gridData->fullExpand();
}

void TfmTavrin::miCollapseAllClick()
{
    gridData->fullCollapse();
}

void TfmTavrin::miSetColumnsClick()
{
    gridData->columnsCustomizing();
}

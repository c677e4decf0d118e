// The load's rules, checked on a file of arbitrary bytes through the real main window.
#include "fuzz/load_check.h"

#include "runtime/commatext.h"
#include "runtime/lines.h"
#include "store/table.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace
{

// A scratch file of this process, in memory where the system offers a memory file system.
std::string scratchPath(std::string_view suffix)
{
    const char* const folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/tavrin-fuzz-load-" + std::to_string(::getpid()) + std::string(suffix);
}

void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The messages a load may end with, as the reading, the column typing and the store give them.
bool isLoadMessage(std::string_view message)
{
    if (startsWith(message, "List index out of bounds (") && endsWith(message, ")"))
        return true;
    if (startsWith(message, "A component named ") && endsWith(message, " already exists"))
        return true;
    if (startsWith(message, "'") &&
        (endsWith(message, "' is not a valid date") || endsWith(message, "' is not a valid date and time")))
        return true;
    for (const char* code : {"9477 ", "9479 ", "9492 ", "10038 ", "11016 "})
        if (startsWith(message, std::string("DBISAM Engine Error # ") + code))
            return true;
    return false;
}

// The values the load gives for one line, as texts.
std::vector<std::string> valuesOf(std::string_view line)
{
    std::vector<std::string_view> views;
    std::string scratch;
    tavrin::lineToValues(line, views, scratch);
    return std::vector<std::string>(views.begin(), views.end());
}

} // namespace

namespace tavrin::fuzz
{

void checkLoad(TfmTavrin& window, std::string_view bytes, const LoadFault& fault)
{
    tavrin::store::Table& table = inside(window).tblData;
    const std::string input = scratchPath(".csv");
    const std::string output = scratchPath("-out.csv");
    writeBytes(input, bytes);

    inside(window).DropTable();
    inside(window).FOpenFileName = input;
    std::string message;
    bool failed = false;
    try {
        inside(window).LoadFile();
    } catch (const std::exception& failure) {
        failed = true;
        message = failure.what();
    }
    if (failed && !isLoadMessage(message))
        fault("unexpected failure: " + message);

    // The clean-up ran, whatever happened.
    if (inside(window).FLines || inside(window).FValues || inside(window).FFieldNames)
        fault("working lists left behind");
    if (!inside(window).spStatus->caption().isEmpty() || !inside(window).pbStatus->isHidden())
        fault("status left showing");
    if (table.controlsDisabled())
        fault("link to the grid left suspended");
    if (table.state() == tavrin::store::TableState::Insert)
        fault("a record left half-added");

    // One record per data line that holds a value, and on success every such line.
    const tavrin::LineList lines = tavrin::LineList::fromText(bytes);
    std::size_t dataLines = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!valuesOf(lines[i]).empty())
            ++dataLines;
    if (table.recordCount() > dataLines || (!failed && table.active() && table.recordCount() != dataLines))
        fault("record count " + std::to_string(table.recordCount()) + " for " + std::to_string(dataLines) +
              " data lines");

    // Every record whole and numbered in order; every text value cut, trimmed and free of double quotes.
    const std::size_t fields = table.fieldCount();
    std::int64_t expectedId = 1;
    for (const std::size_t slot : table.liveSlots()) {
        if (table.id(slot) != expectedId++)
            fault("records not numbered in order");
        for (std::size_t field = 1; field < fields; ++field) {
            if (table.field(field).dataType != tavrin::store::FieldType::String)
                continue;
            const std::string_view text = table.text(field, slot);
            if (text.size() > 100 || (!text.empty() && text.back() == ' ') || text.find('"') != text.npos)
                fault("text value breaks the store's rules: " + std::string(text));
        }
    }

    // The save writes the header and exactly the records, each line reading back as the record's texts.
    std::vector<std::vector<std::string>> records;
    if (table.active()) {
        for (const std::size_t slot : table.liveSlots()) {
            std::vector<std::string> texts;
            for (std::size_t field = 1; field < fields; ++field)
                texts.push_back(table.displayText(field, slot));
            records.push_back(texts);
        }
    }
    inside(window).FSaveFileName = output;
    try {
        inside(window).SaveFile();
    } catch (const std::exception& failure) {
        fault(std::string("save failed: ") + failure.what());
    }
    const std::string saved = readBytes(output);
    const tavrin::LineList savedLines = tavrin::LineList::fromText(saved);
    if (records.empty()) {
        if (!saved.empty())
            fault("a table without records saved as text");
    } else if (savedLines.size() != records.size() + 1) {
        fault("saved " + std::to_string(savedLines.size()) + " lines for " + std::to_string(records.size()) +
              " records");
    } else {
        std::vector<std::string> names;
        for (std::size_t field = 1; field < fields; ++field)
            names.push_back(table.field(field).fieldName);
        if (valuesOf(savedLines[0]) != names)
            fault("the saved header does not read back as the field names");
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (valuesOf(savedLines[r + 1]) != records[r])
                fault("record " + std::to_string(r + 1) + " does not read back from the saved line");
        }
    }

    // Leave nothing for the next input (or another window of the same process) to trip over.
    inside(window).DropTable();
    std::remove(input.c_str());
    std::remove(output.c_str());
}

} // namespace tavrin::fuzz

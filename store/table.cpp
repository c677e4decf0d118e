/*
 * Keeps in-memory tables in a process-wide list of shared Data objects, found by name ignoring
 * case; a Table opens one and holds it while open. Records live by slot, column by column: text
 * back to back in one arena (32-bit offset, 8-bit length), dates as numbers, a deleted flag per
 * slot. A record comes through insert, setText and post via m_pending, or through appendRecord,
 * which writes into reserved room when it can. Each post checks limits and grows its arrays before
 * writing, so a failure leaves the records unchanged. RecordCommaText writes records as comma text
 * from the columns.
 */
#include "store/table.h"

#include "store/names.h"
#include "store/growth.h"

#include "runtime/commatext.h"
#include "runtime/compiledformats.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace tavrin::store
{

namespace
{

// The byte counts that make up Data::recordSize: one overhead per record, plus per field its
// share. maxRecordSize is checked against the sum, and maxTableBytes against the sum times the
// live record count.
constexpr std::size_t kRecordOverhead = 9;
constexpr std::size_t kStringOverhead = 2;
constexpr std::size_t kDateBytes = 5;
constexpr std::size_t kDateTimeBytes = 9;
// Lengths are stored in a uint8_t, so a text field takes at most 255 bytes; createTable refuses
// larger sizes.
constexpr std::size_t kMaxStringSize = std::numeric_limits<std::uint8_t>::max();
// The least room taken when arrays grow on demand, so a table's first posts do not reallocate
// again and again.
constexpr std::size_t kMinSlotCapacity = 1024;
constexpr std::size_t kMinArenaCapacity = 64 * 1024;
// Text offsets are 32-bit; the default table size limit keeps all text of a table well below this.
constexpr std::size_t kMaxArenaBytes = std::numeric_limits<std::uint32_t>::max();

constexpr int kTableNotFound = 11010;
constexpr int kTableInUse = 11013;

const char* const kNotAdding = "Dataset not in edit or insert mode";
const char* const kClosed = "Cannot perform this operation on a closed dataset";
const char* const kOpen = "Cannot perform this operation on an open dataset";

// Room for `needed` elements. Growth on demand is geometric, so posting one record at a time stays amortised
// O(1); a size known beforehand (minimum 0) is taken as it is.
template <class Container> void ensureCapacity(Container& container, std::size_t needed, std::size_t minimum)
{
    // Example: capacity 1024, needed 1025, minimum 1024 reserves max(1025, 2048, 1024) = 2048;
    // with minimum 0 exactly 1025. checkGrowth runs before the reserve, so a refusal throws before
    // anything changes.
    if (needed <= container.capacity())
        return;
    checkGrowth();
    container.reserve(minimum == 0 ? needed : std::max({needed, container.capacity() * 2, minimum}));
}

// Copies `size` bytes, from sizeof(Word) to twice that, as the first and the last word (which may overlap).
template <class Word> void copyEnds(char* to, const char* from, std::size_t size)
{
    // Both words are read before either is written. Example: size 12 with 8-byte words copies
    // bytes 0 to 7 and 4 to 11; bytes 4 to 7 are written twice with the same values.
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

// Copies `size` bytes where most copies are a few bytes: without a call, whatever the size up to 16.
void copySmall(char* to, const char* from, std::size_t size)
{
    // Each branch covers its sizes without a loop; a size of 0 copies nothing.
    if (size >= 8 && size <= 16) {
        copyEnds<std::uint64_t>(to, from, size);
    } else if (size >= 4 && size < 8) {
        copyEnds<std::uint32_t>(to, from, size);
    } else if (size > 0 && size < 4) {
        // Sizes 1 to 3 touch bytes 0, size/2 and size-1: for 3 these are 0, 1, 2; for 2 they are
        // 0, 1, 1; for 1 all three are byte 0.
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    } else if (size > 16) {
        std::memcpy(to, from, size);
    }
}

// Runs a store operation; memory exhaustion inside it becomes the store's own failure.
template <class Work> decltype(auto) memoryGuard(Work&& work)
{
    // Only std::bad_alloc is turned into an EngineError, including a refusal thrown by
    // checkGrowth; every other exception passes unchanged.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw EngineError(kOutOfMemory, "There is insufficient operating system memory available for the current "
                                        "operation");
    }
}

// The most bytes the display text of a value of a type other than text can take (0 for text).
std::size_t longestText(FieldType type, const CompiledFormats& formats)
{
    switch (type) {
    case FieldType::AutoInc:
        // digits10 of int64 is 18, so 20 bytes: the 19 digits of the largest value plus a minus
        // sign.
        return std::numeric_limits<std::int64_t>::digits10 + 2;
    case FieldType::Date:
        return formats.date.longest;
    case FieldType::DateTime:
        // The date, one byte between date and time, then the time.
        return formats.date.longest + 1 + formats.time.longest;
    default:
        return 0;
    }
}

// Names in messages go between single quotes, for example Orders becomes 'Orders'; quotes inside
// the text are left as they are.
std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

} // namespace

// One column of the stored records, by slot. Only the arrays of the column's type are used. A text column's
// null is length 0 (the empty text is always held as null); dates use a value no valid date has.
namespace detail
{
struct ColumnValues {
    // size is the field's size for text (its longest value) and 0 for other types.
    FieldType type = FieldType::Unknown;
    std::size_t size = 0;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> lengths;
    std::vector<DayNumber> days;
    std::vector<DateTimeMs> stamps;

    // Drops the values from `slots` on.
    void truncate(std::size_t slots)
    {
        // min leaves arrays that are already shorter, including those of other types, untouched;
        // appendInPlace uses this to take back the values of a record that failed.
        offsets.resize(std::min(offsets.size(), slots));
        lengths.resize(std::min(lengths.size(), slots));
        days.resize(std::min(days.size(), slots));
        stamps.resize(std::min(stamps.size(), slots));
    }

    void ensureCapacity(std::size_t slots, std::size_t minimum)
    {
        // An auto-increment column keeps no arrays, so it needs no room.
        switch (type) {
        case FieldType::String:
            store::ensureCapacity(offsets, slots, minimum);
            store::ensureCapacity(lengths, slots, minimum);
            break;
        case FieldType::Date:
            store::ensureCapacity(days, slots, minimum);
            break;
        case FieldType::DateTime:
            store::ensureCapacity(stamps, slots, minimum);
            break;
        default:
            break;
        }
    }
};
} // namespace detail

// A table of the in-memory database: its definition and its records, kept while closed until deleted.
struct Table::Data {
    std::string name;
    // fields and columns are filled together in createTable and never change afterwards.
    std::vector<Field> fields;
    std::vector<detail::ColumnValues> columns; // parallel to fields
    // Starts at kRecordOverhead and grows by each field's bytes; only the limits use it.
    std::size_t recordSize = 0;
    std::string arena;                 // the text of every text value, back to back
    std::vector<std::uint8_t> deleted; // per slot; its size is the slot count
    // Set to the slots asked for, not the capacity actually granted, so it never claims more room
    // than every array has.
    std::size_t slotRoom = 0;          // slots every per-slot array has room for, so a post need not ask each

    // Room for `slots` in every per-slot array (minimum as for ensureCapacity).
    void growSlots(std::size_t slots, std::size_t minimum)
    {
        store::ensureCapacity(deleted, slots, minimum);
        for (detail::ColumnValues& column : columns)
            column.ensureCapacity(slots, minimum);
        slotRoom = slots;
    }
    // Live records only: deleted slots stay in `deleted` but are not counted here.
    std::size_t liveCount = 0;
    // Set by the one Table that has it open; open() and deleteTable refuse while it is set.
    bool open = false;
};

// The code is kept for callers and also goes into the message text, before the message itself.
EngineError::EngineError(int code, const std::string& message)
    : Failure("DBISAM Engine Error # " + std::to_string(code) + " " + message), m_code(code)
{
}

void FieldDefs::add(const std::string& name, FieldType type, int size, bool required)
{
    // Room is reserved and the name checked before the push, so a duplicate or an allocation
    // failure leaves names and definitions in step.
    FieldDef def{name, type, size, required};
    if (m_defs.size() == m_defs.capacity())
        m_defs.reserve(2 * m_defs.size() + 1);
    if (!m_names.insert(name))
        throw Failure("A component named " + name + " already exists");
    m_defs.push_back(std::move(def));
}

void FieldDefs::count(const std::string& name)
{
    // The name is checked for duplicates and counted, but no definition is kept; createTable
    // refuses tables holding such counted names.
    if (!m_names.insert(name))
        throw Failure("A component named " + name + " already exists");
    ++m_counted;
}

bool FieldDefs::countBlanks(std::uint64_t first, std::size_t count)
{
    // A duplicate among the blank names counts nothing and returns false.
    if (!m_names.insertBlanks(first, count))
        return false;
    m_counted += count;
    return true;
}

void IndexDefs::add(const std::string& name, const std::string& fields, bool primary)
{
    m_defs.push_back({name, fields, primary});
}

Table::Table() = default;

// Frees the table's open flag so another Table can open it; the records stay in the database.
Table::~Table()
{
    if (m_data)
        m_data->open = false;
}

std::vector<std::shared_ptr<Table::Data>>& Table::database()
{
    // Shared by every Table in the process; a table stays here from createTable until deleteTable,
    // whether open or not.
    static std::vector<std::shared_ptr<Data>> tables;
    return tables;
}

// Every check runs before the new Data is pushed, so any failure leaves the database as it was.
// Example recordSize: a text field of size 10 and a date give 9 + (10 + 2) + 5 = 26.
void Table::createTable()
{
    if (active())
        throw Failure(kOpen);
    memoryGuard([&] {
        const std::string quotedTable = quoted(m_tableName);
        if (m_fieldDefs.size() > m_limits.maxFields)
            throw EngineError(kLimitsExceeded, "Maximum or minimum limits on number of fields, auto-increment field "
                                               "value, or field size exceeded in table " +
                                                   quotedTable);
        // A definition that was only counted has no type or size to build a column from.
        if (m_fieldDefs.keptSize() != m_fieldDefs.size())
            throw std::logic_error("definitions counted only, within the number of fields a table takes");

        std::vector<std::string> names;
        names.reserve(m_fieldDefs.size());
        // Duplicates are found after cutting and trimming: " Name" and "NAME" both store as NAME
        // upper-cased, so the count of 2 fails both.
        std::unordered_multiset<std::string> upperNames;
        for (std::size_t i = 0; i < m_fieldDefs.size(); ++i) {
            names.push_back(storedFieldName(m_fieldDefs[i].name));
            upperNames.insert(upperCased(names.back()));
        }
        for (const std::string& name : names) {
            if (!isValidStoredName(name) || upperNames.count(upperCased(name)) > 1)
                throw EngineError(kInvalidFieldName, "Invalid or duplicate field name " + quoted(name) +
                                                         " specified for table " + quotedTable);
        }

        std::vector<std::shared_ptr<Data>>& tables = database();
        // Table names also compare ignoring case, so "orders" clashes with "Orders".
        if (std::ranges::any_of(tables, [&](const auto& table) { return equalIgnoringCase(table->name, m_tableName); }))
            throw EngineError(kTableExists, "The table " + quotedTable + " already exists");

        auto data = std::make_shared<Data>();
        data->name = m_tableName;
        data->recordSize = kRecordOverhead;
        for (std::size_t i = 0; i < m_fieldDefs.size(); ++i) {
            const FieldDef& def = m_fieldDefs[i];
            detail::ColumnValues column;
            column.type = def.type;
            switch (def.type) {
            // The auto-increment value is not stored, so it adds nothing to the record size.
            case FieldType::AutoInc:
                break;
            case FieldType::String:
                // Text sizes must be 1 to 255, the range a uint8_t length holds.
                if (def.size < 1 || static_cast<std::size_t>(def.size) > kMaxStringSize)
                    throw EngineError(kLimitsExceeded, "Maximum or minimum limits on number of fields, "
                                                       "auto-increment field value, or field size exceeded in table " +
                                                           quotedTable);
                column.size = static_cast<std::size_t>(def.size);
                data->recordSize += column.size + kStringOverhead;
                break;
            case FieldType::Date:
                data->recordSize += kDateBytes;
                break;
            case FieldType::DateTime:
                data->recordSize += kDateTimeBytes;
                break;
            default:
                throw Failure("Field type of " + names[i] + " is not supported by the in-memory table");
            }
            // The stored size is column.size, which is 0 for every type other than text.
            data->fields.push_back({.fieldName = names[i],
                                    .dataType = def.type,
                                    .fieldKind = FieldKind::Data,
                                    .visible = true,
                                    .size = static_cast<int>(column.size)});
            data->columns.push_back(std::move(column));
        }
        // Checked once all fields are summed, so it counts every field.
        if (data->recordSize > m_limits.maxRecordSize)
            throw EngineError(kMaxRecordSizeExceeded, "Maximum record size exceeded in table " + quotedTable);
        tables.push_back(std::move(data));
    });
}

void Table::deleteTable()
{
    // Only a closed table may go; its records go with it.
    std::vector<std::shared_ptr<Data>>& tables = database();
    const auto found =
        std::ranges::find_if(tables, [&](const auto& table) { return equalIgnoringCase(table->name, m_tableName); });
    // An empty name fails as not found, even when no table in the list has an empty name.
    if (m_tableName.empty() || found == tables.end())
        throw EngineError(kTableNotFound, "Table or backup file " + quoted(m_tableName) + " does not exist");
    if ((*found)->open)
        throw EngineError(kTableInUse, "Access denied to table or backup file " + quoted(m_tableName));
    tables.erase(found);
}

// Opening an already active Table does nothing, even when its name has changed since.
void Table::open()
{
    if (active())
        return;
    memoryGuard([&] {
        std::vector<std::shared_ptr<Data>>& tables = database();
        const auto found = std::ranges::find_if(
            tables, [&](const auto& table) { return equalIgnoringCase(table->name, m_tableName); });
        if (m_tableName.empty() || found == tables.end())
            throw EngineError(kTableNotFound, "Table or backup file " + quoted(m_tableName) + " does not exist");
        if ((*found)->open)
            throw EngineError(kTableInUse, "Access denied to table or backup file " + quoted(m_tableName));
        // Sized before m_data is set, so a failure here leaves the Table closed.
        m_pending.assign((*found)->fields.size(), Pending{});
        m_data = *found;
    });
    // Past the guard nothing can fail, so the flag and the state are set only for an open that
    // succeeds.
    m_data->open = true;
    m_state = TableState::Browse;
    m_modified = false;
    // nextLive(0) gives slotCount when no record is live, which eof reports as the end.
    m_cursor = nextLive(0);
    m_pastLast = false;
    changed();
}

void Table::close()
{
    if (!active())
        return;
    m_data->open = false;
    // Drops this Table's share only; the database list still holds the records.
    m_data.reset();
    m_state = TableState::Inactive;
    m_modified = false;
    m_cursor = 0;
    m_pastLast = false;
    changed();
}

std::size_t Table::fieldCount() const
{
    return m_data ? m_data->fields.size() : 0;
}

const Field& Table::field(std::size_t index) const
{
    if (index >= fieldCount())
        throw std::out_of_range("field index out of range");
    return m_data->fields[index];
}

// A linear scan, ignoring case; -1 when no field has the name.
int Table::findField(std::string_view name) const
{
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        if (equalIgnoringCase(m_data->fields[i].fieldName, name))
            return static_cast<int>(i);
    }
    return -1;
}

void Table::requireOpen() const
{
    if (!active())
        throw Failure(kClosed);
}

void Table::requireAdding() const
{
    // A closed table gets the closed message; an open one that is not inserting gets the other.
    if (m_state != TableState::Insert)
        throw Failure(m_state == TableState::Inactive ? kClosed : kNotAdding);
}

void Table::checkField(std::size_t field) const
{
    // m_pending holds one entry per field of the table opened, so this bounds field indexes.
    if (field >= m_pending.size())
        throw std::out_of_range("field index out of range");
}

void Table::checkValue(std::size_t field, std::size_t slot) const
{
    // Deleted slots pass: their values stay stored and can still be read.
    if (!m_data || field >= m_data->fields.size() || slot >= m_data->deleted.size())
        throw std::out_of_range("field or record out of range");
}

void Table::leaveAdding()
{
    if (m_state != TableState::Insert)
        return;
    // An insert with any value set is posted; one with nothing set is dropped. A failing post
    // throws and leaves the table inserting.
    if (m_modified)
        post();
    else
        cancel();
}

void Table::insert()
{
    requireOpen();
    leaveAdding();
    // Field 0 too, so the record starts with every field null.
    for (Pending& value : m_pending)
        value.null = true;
    m_modified = false;
    m_state = TableState::Insert;
}

void Table::setNull(std::size_t field)
{
    requireAdding();
    checkField(field);
    m_pending[field].null = true;
    // Marks the insert as changed, so even a record of nulls is posted by leaveAdding.
    m_modified = true;
}

namespace
{
// A text value as stored: cut to the field's size, trailing blanks removed, and null when nothing is left.
template <class Value> void readText(const detail::ColumnValues& column, std::string_view text, Value& value)
{
    // Example: field size 5 and text "ab   cd" cut to "ab   ", trimmed to "ab", length 2; "   "
    // trims to nothing and is null. Leading blanks stay.
    std::size_t length = std::min(text.size(), column.size);
    while (length > 0 && text[length - 1] == ' ')
        --length;
    value.null = length == 0;
    value.source = text.substr(0, length);
}

const char* const kNotADate = " is not a valid date";
const char* const kNotADateTime = " is not a valid date and time";
const char* const kNumberedByTheStore = "the store numbers its auto-increment field itself";

[[noreturn]] void notValid(std::string_view text, const char* what)
{
    // The text goes in single quotes before the reason, as in 'x' is not a valid date.
    throw Failure(quoted(text) + what);
}

// A value of the column read from its text, as setText reads it (a text only as a length and view, not copied).
template <class Value>
void readValue(const detail::ColumnValues& column, std::string_view text, const CompiledFormats& formats, Value& value)
{
    switch (column.type) {
    case FieldType::String:
        readText(column, text, value);
        break;
    case FieldType::Date: {
        // Only the empty text is null; any other text must parse as a date.
        value.null = text.empty();
        DayNumber day = 0;
        if (!value.null && !tryReadDate(text, formats, day))
            notValid(text, kNotADate);
        value.number = day;
        break;
    }
    case FieldType::DateTime: {
        value.null = text.empty();
        DateTimeMs stamp = 0;
        if (!value.null && !tryReadDateTime(text, formats, stamp))
            notValid(text, kNotADateTime);
        value.number = stamp;
        break;
    }
    default:
        // The auto-increment field or a type without storage is never read from text.
        throw std::logic_error(kNumberedByTheStore);
    }
}

// Appends a value read by readValue to its column (text to the end of `arena`, which has room for it).
template <class Value>
[[gnu::always_inline]] inline void storeValue(detail::ColumnValues& column, const Value& value, std::string& arena)
{
    switch (column.type) {
    case FieldType::String: {
        // A value that is not null is never empty.
        const std::size_t length = value.null ? 0 : value.source.size();
        // The cast holds because postPending refuses text past kMaxArenaBytes before storing.
        column.offsets.push_back(static_cast<std::uint32_t>(arena.size()));
        column.lengths.push_back(static_cast<std::uint8_t>(length));
        if (length != 0)
            arena.append(value.source.data(), length);
        break;
    }
    case FieldType::Date:
        column.days.push_back(value.null ? kNullDay : static_cast<DayNumber>(value.number));
        break;
    case FieldType::DateTime:
        column.stamps.push_back(value.null ? kNullDateTime : value.number);
        break;
    default:
        break;
    }
}
} // namespace

void Table::setText(std::size_t field, std::string_view text)
{
    requireAdding();
    checkField(field);
    Pending& value = m_pending[field];
    // readValue leaves value.source viewing the caller's text; for text fields it is copied below,
    // so the caller's text need not outlive the call.
    readValue(m_data->columns[field], text, currentCompiledFormats(), value);
    if (!value.null && m_data->columns[field].type == FieldType::String) {
        // Until the copy is made the field keeps the text it held.
        const std::string_view source = value.source;
        value.source = value.text;
        memoryGuard([&] { value.text.assign(source); });
        value.source = value.text;
    }
    m_modified = true;
}

void Table::post()
{
    // Posting needs an insert in progress; appendRecord posts without one.
    requireAdding();
    postAdded();
}

void Table::appendRecord(std::span<const std::string_view> values)
{
    requireOpen();
    // An insert in progress is posted or dropped first, as any move away from it is.
    leaveAdding();
    // Values go to fields 1 to n, so there must be fewer values than fields.
    if (values.size() >= m_pending.size())
        throw std::out_of_range("field index out of range");
    // The views last only for this call: a failure below leaves no pending text behind.
    const CompiledFormats& formats = currentCompiledFormats();
    // The fast path either stores the whole record or returns false having changed nothing, and
    // then the values are read into m_pending.
    if (appendInPlace(values, formats)) {
        browseAdded();
        return;
    }
    const detail::ColumnValues* const columns = m_data->columns.data();
    Pending* const pending = m_pending.data();
    pending[0].null = true;
    // Every value is read before anything is stored, so an invalid value throws with no record
    // added.
    for (std::size_t j = 0; j < values.size(); ++j)
        readValue(columns[j + 1], values[j], formats, pending[j + 1]);
    for (std::size_t field = values.size() + 1; field < m_pending.size(); ++field)
        pending[field].null = true;
    postAdded();
}

void Table::postAdded()
{
    Data& data = *m_data;
    // Deleted slots do not count. Example: maxRecords 1000 with 1000 live records refuses the next
    // post with table full.
    const std::uint64_t records = static_cast<std::uint64_t>(data.liveCount) + 1;
    if (records > m_limits.maxRecords || records * data.recordSize > m_limits.maxTableBytes)
        throw EngineError(kTableFull, "The table " + quoted(data.name) + " is full and cannot contain any more data");
    // The table-full check runs outside the guard, so only memory failures become the
    // out-of-memory error.
    memoryGuard([&] { postPending(); });
    browseAdded();
}

void Table::browseAdded()
{
    m_state = TableState::Browse;
    m_modified = false;
    // Records are always appended, so the new record is the last slot.
    m_cursor = m_data->deleted.size() - 1;
    m_pastLast = false;
    changed();
}

// Grows every array first and writes after, so a failure leaves the records as they were.
void Table::postPending()
{
    // The only writes follow every reserve, and push_back and append within reserved room do not
    // reallocate, so nothing after them fails.
    Data& data = *m_data;
    const std::size_t slot = data.deleted.size();
    const std::size_t fields = m_pending.size();
    const Pending* const pending = m_pending.data();
    detail::ColumnValues* const columns = data.columns.data();
    std::size_t textBytes = 0;
    for (std::size_t i = 0; i < fields; ++i) {
        if (columns[i].type == FieldType::String && !pending[i].null)
            textBytes += pending[i].source.size();
    }
    // Offsets are 32-bit, so all text of a table must stay within that range.
    if (data.arena.size() + textBytes > kMaxArenaBytes)
        throw EngineError(kTableFull, "The table " + quoted(data.name) + " is full and cannot contain any more data");
    ensureCapacity(data.arena, data.arena.size() + textBytes, kMinArenaCapacity);
    // The first post reserves 1024 slots in every per-slot array; later ones double.
    if (slot + 1 > data.slotRoom)
        data.growSlots(slot + 1, kMinSlotCapacity);

    for (std::size_t i = 0; i < fields; ++i)
        storeValue(columns[i], pending[i], data.arena);
    data.deleted.push_back(0);
    ++data.liveCount;
}

// Returns false, having changed nothing, when the slots or the arena lack room; appendRecord then
// takes the slower path, which grows them.
bool Table::appendInPlace(std::span<const std::string_view> values, const CompiledFormats& formats)
{
    Data& data = *m_data;
    const std::size_t slot = data.deleted.size();
    const std::uint64_t records = static_cast<std::uint64_t>(data.liveCount) + 1;
    if (slot + 1 > data.slotRoom || records > m_limits.maxRecords || records * data.recordSize > m_limits.maxTableBytes)
        return false;
    // The text stored is never longer than the values, each cut to the longest text a field holds: room for all
    // of them within the arena's limit means neither the limit nor an allocation can fail. (Room for a long value
    // whole would be memory written for nothing.)
    std::size_t valueBytes = 0;
    for (const std::string_view value : values)
        valueBytes += std::min(value.size(), kMaxStringSize);
    const std::size_t arenaSize = data.arena.size();
    // Example: capacity 65536 and 65500 bytes used leave no room for 40 more, so the record goes
    // the slow way, which grows the arena.
    if (arenaSize + valueBytes > std::min(data.arena.capacity(), kMaxArenaBytes))
        return false;

    detail::ColumnValues* const columns = data.columns.data();
    const std::size_t fields = data.columns.size();
    std::size_t field = 1;
    // The record's text goes into the room of all its values, taken at once (within the capacity: nothing
    // moves) and cut back to what was stored.
    data.arena.resize(arenaSize + valueBytes);
    char* const arena = data.arena.data();
    try {
        // As readValue and storeValue read and store each value, with the text's offset kept at hand.
        auto offset = static_cast<std::uint32_t>(arenaSize);
        for (; field <= values.size(); ++field) {
            detail::ColumnValues& column = columns[field];
            const std::string_view text = values[field - 1];
            switch (column.type) {
            case FieldType::String: {
                std::size_t length = std::min(text.size(), column.size);
                while (length > 0 && text[length - 1] == ' ')
                    --length;
                column.offsets.push_back(offset);
                column.lengths.push_back(static_cast<std::uint8_t>(length));
                // arena + offset lies within the size just set, so copySmall writes within the
                // string.
                copySmall(arena + offset, text.data(), length);
                offset += static_cast<std::uint32_t>(length);
                break;
            }
            case FieldType::Date: {
                DayNumber day = kNullDay;
                if (!text.empty() && !tryReadDate(text, formats, day))
                    notValid(text, kNotADate);
                column.days.push_back(day);
                break;
            }
            case FieldType::DateTime: {
                DateTimeMs stamp = kNullDateTime;
                if (!text.empty() && !tryReadDateTime(text, formats, stamp))
                    notValid(text, kNotADateTime);
                column.stamps.push_back(stamp);
                break;
            }
            default:
                throw std::logic_error(kNumberedByTheStore);
            }
        }
        // The arena shrinks back to the bytes actually stored.
        data.arena.resize(offset);
    } catch (...) {
        // The values read so far are taken back: the record was never there.
        for (std::size_t i = 1; i < field; ++i)
            columns[i].truncate(slot);
        data.arena.resize(arenaSize);
        throw;
    }
    // Shaped like Pending as far as storeValue reads it: fields after the last value get length 0,
    // kNullDay or kNullDateTime.
    const struct {
        std::string_view source;
        std::int64_t number = 0;
        bool null = true;
    } null;
    for (; field < fields; ++field)
        storeValue(columns[field], null, data.arena);
    data.deleted.push_back(0);
    ++data.liveCount;
    return true;
}

void Table::cancel()
{
    // Pending values are left as they are; the next insert sets them to null.
    if (m_state != TableState::Insert)
        return;
    m_state = TableState::Browse;
    m_modified = false;
}

void Table::reserve(std::size_t records, std::size_t textBytes)
{
    requireOpen();
    // Sizes known beforehand are taken exactly (minimum 0); the arena is capped at kMaxArenaBytes.
    // Example: 10 slots and reserve(100, 5000) give room for 110 slots.
    memoryGuard([&] {
        Data& data = *m_data;
        const std::size_t slots = data.deleted.size() + records;
        ensureCapacity(data.arena, std::min(data.arena.size() + textBytes, kMaxArenaBytes), 0);
        data.growSlots(slots, 0);
    });
}

std::size_t Table::recordCount() const
{
    // Live records only, not slots.
    return m_data ? m_data->liveCount : 0;
}

RecordCommaText::RecordCommaText(const Table& table, std::size_t count)
    : m_table(table), m_formats(currentCompiledFormats()), m_dates(m_formats),
      m_arena(table.m_data ? table.m_data->arena.data() : nullptr)
{
    // Fields 1 to count are written, so count must be below the field count.
    if (!table.m_data || count >= table.m_data->fields.size())
        throw std::out_of_range("field out of range");
    // A std::string's buffer holds capacity bytes plus the terminating null, so reads within
    // capacity + 1 bytes from its start stay in its memory.
    if (m_arena != nullptr)
        m_arenaMemory = table.m_data->arena.capacity() + 1;
    // A value can double in size and take double quotes and a comma; a text is at most kMaxStringSize bytes.
    // Values are written in blocks of up to 32 bytes, which may reach beyond the last one.
    m_most = 2 + 32;
    // A fixed-width pattern's digits never call for double quotes: its literals decide, unless they hold one.
    const auto fixedQuoting = [](const CompiledPattern& pattern) {
        // A pattern that is not fixed, or whose literals hold a double quote, cannot be judged
        // beforehand.
        if (!pattern.fixed || pattern.fixedText.find('"') != std::string::npos)
            return Quoting::Varies;
        return commaValueNeedsQuotes(pattern.fixedText) ? Quoting::Always : Quoting::Never;
    };
    m_dateQuoting = fixedQuoting(m_formats.date);
    m_dateWidth = m_formats.date.fixedText.size();
    // A date-time with its time holds a blank.
    if (m_dateQuoting != Quoting::Varies && fixedQuoting(m_formats.time) != Quoting::Varies)
        m_dateTimeQuoting = Quoting::Always;
    m_columns.reserve(count);
    for (std::size_t field = 1; field <= count; ++field) {
        const detail::ColumnValues& column = table.m_data->columns[field];
        m_columns.push_back(
            {column.type, column.offsets.data(), column.lengths.data(), column.days.data(), column.stamps.data()});
        const std::size_t longest =
            column.type == FieldType::String ? kMaxStringSize : longestText(column.type, m_formats);
        // 2 * longest for the value doubled, 3 for two quotes and a comma. Example: one text field
        // gives 34 + 2 * 255 + 3 = 547.
        m_most += 2 * longest + 3;
    }
}

char* RecordCommaText::write(char* p, std::size_t slot) const
{
    // Checks the highest field written and the slot once, for all columns.
    m_table.checkValue(m_columns.size(), slot);
    char* const begin = p;
    for (const Column& column : m_columns) {
        // A comma before every value but the first.
        if (&column != m_columns.data())
            *p++ = ',';
        switch (column.type) {
        case FieldType::String: {
            const std::string_view text(m_arena + column.offsets[slot], column.lengths[slot]);
            // Blocks may be read past the text while they stay within the arena's memory.
            p = column.offsets[slot] + text.size() + 15 <= m_arenaMemory ? writeCommaValueWide(p, text)
                                                                         : writeCommaValue(p, text);
            break;
        }
        case FieldType::AutoInc:
            // Digits only: never quoted.
            p = std::to_chars(p, p + longestText(column.type, m_formats), m_table.id(slot)).ptr;
            break;
        case FieldType::Date:
            // A null date writes nothing, leaving an empty value between commas.
            if (column.days[slot] != kNullDay)
                p = writeDate(p, column.days[slot]);
            break;
        case FieldType::DateTime:
            if (column.stamps[slot] != kNullDateTime)
                p = writeDateTime(p, column.stamps[slot]);
            break;
        default:
            break;
        }
    }
    // One empty value is written as two double quotes.
    if (m_columns.size() == 1 && p == begin) {
        *p++ = '"';
        *p++ = '"';
    }
    return p;
}

char* RecordCommaText::writeDate(char* p, DayNumber day) const
{
    // Never writes the date bare; Always writes it one byte in and places quotes on both sides.
    switch (m_dateQuoting) {
    case Quoting::Never:
        return m_dates.writeDate(p, day);
    case Quoting::Always: {
        char* const end = m_dates.writeDate(p + 1, day);
        *p = '"';
        *end = '"';
        return end + 1;
    }
    case Quoting::Varies:
        break;
    }
    // Writes the date one byte in, leaving room for an opening quote, and leaves the quoting to
    // settleCommaValueWide.
    return settleCommaValueWide(p, m_dates.writeDate(p + 1, day));
}

char* RecordCommaText::writeDateTime(char* p, DateTimeMs value) const
{
    char* const end = m_dates.writeDateTime(p + 1, value);
    // A value longer than the fixed date width holds a time. Example: date width 10 and 19 bytes
    // written take the date-time quoting.
    const bool withTime = static_cast<std::size_t>(end - p - 1) > m_dateWidth;
    if ((withTime ? m_dateTimeQuoting : m_dateQuoting) == Quoting::Always) {
        *p = '"';
        *end = '"';
        return end + 1;
    }
    return settleCommaValueWide(p, end);
}

std::size_t Table::textBytes() const
{
    // Includes text of deleted records, which stays in the arena.
    return m_data ? m_data->arena.size() : 0;
}

std::size_t Table::longestDisplayText(std::size_t field) const
{
    checkField(field);
    // A text value's longest text depends on the field's size, not on the formats.
    if (m_data->columns[field].type == FieldType::String)
        throw std::logic_error("no bound for a text field");
    return longestText(m_data->columns[field].type, currentCompiledFormats());
}

std::size_t Table::slotCount() const
{
    // Deleted slots included: slots are never reused.
    return m_data ? m_data->deleted.size() : 0;
}

bool Table::isLive(std::size_t slot) const
{
    return slot < slotCount() && m_data->deleted[slot] == 0;
}

std::vector<std::size_t> Table::liveSlots() const
{
    return memoryGuard([&] {
        std::vector<std::size_t> slots;
        slots.reserve(recordCount());
        for (std::size_t slot = 0; slot < slotCount(); ++slot) {
            if (m_data->deleted[slot] == 0)
                slots.push_back(slot);
        }
        return slots;
    });
}

std::int64_t Table::slotOfId(std::int64_t id) const
{
    // Id n is slot n - 1, for example id 5 is slot 4; -1 for ids below 1 and for deleted or absent
    // slots.
    if (id < 1 || !isLive(static_cast<std::size_t>(id - 1)))
        return -1;
    return id - 1;
}

std::size_t Table::nextLive(std::size_t slot) const
{
    const std::size_t count = slotCount();
    // Returns slotCount when no live slot lies at or after `slot`.
    while (slot < count && m_data->deleted[slot] != 0)
        ++slot;
    return std::min(slot, count);
}

void Table::deleteRecord(std::size_t slot)
{
    requireOpen();
    leaveAdding();
    if (!isLive(slot))
        throw Failure("Record not found");
    Data& data = *m_data;
    // Only flagged: the values stay, and the slot is never reused, so ids stay with their records.
    data.deleted[slot] = 1;
    --data.liveCount;
    if (m_cursor == slot) {
        m_pastLast = false;
        // Like any data set: the next record becomes current, or the one before when the last went.
        m_cursor = nextLive(slot);
        if (m_cursor == slotCount()) {
            // Example: live slots 2 and 5 with the cursor on 5; deleting 5 finds nothing after, so
            // the cursor moves back to 2.
            for (std::size_t before = slot; before > 0; --before) {
                if (data.deleted[before - 1] == 0) {
                    m_cursor = before - 1;
                    break;
                }
            }
        }
    }
    // A copy, so an observer may remove itself while it is told.
    const std::vector<TableObserver*> observers = m_observers;
    for (TableObserver* observer : observers)
        observer->recordDeleted(*this, slot);
}

bool Table::isNull(std::size_t field, std::size_t slot) const
{
    checkValue(field, slot);
    const detail::ColumnValues& column = m_data->columns[field];
    switch (column.type) {
    case FieldType::String:
        return column.lengths[slot] == 0;
    case FieldType::Date:
        return column.days[slot] == kNullDay;
    case FieldType::DateTime:
        return column.stamps[slot] == kNullDateTime;
    default:
        // The auto-increment field is never null.
        return false;
    }
}

std::string_view Table::text(std::size_t field, std::size_t slot) const
{
    checkValue(field, slot);
    const detail::ColumnValues& column = m_data->columns[field];
    if (column.type != FieldType::String)
        throw std::logic_error("not a text field");
    // The view points into the arena and lasts only until a later post or reserve reallocates it.
    return std::string_view(m_data->arena).substr(column.offsets[slot], column.lengths[slot]);
}

DayNumber Table::date(std::size_t field, std::size_t slot) const
{
    checkValue(field, slot);
    const detail::ColumnValues& column = m_data->columns[field];
    if (column.type != FieldType::Date)
        throw std::logic_error("not a date field");
    return column.days[slot];
}

DateTimeMs Table::dateTime(std::size_t field, std::size_t slot) const
{
    checkValue(field, slot);
    const detail::ColumnValues& column = m_data->columns[field];
    if (column.type != FieldType::DateTime)
        throw std::logic_error("not a date-time field");
    return column.stamps[slot];
}

// ---- views of a field's values

namespace
{
// The stored values of `field` (of the open table's `columns`, null when none is open), which must be of `type`.
const detail::ColumnValues& columnOf(const std::vector<detail::ColumnValues>* columns, std::size_t field,
                                     FieldType type, const char* wrongType)
{
    if (columns == nullptr || field >= columns->size())
        throw std::out_of_range("field index out of range");
    const detail::ColumnValues& column = (*columns)[field];
    if (column.type != type)
        throw std::logic_error(wrongType);
    return column;
}
} // namespace

Table::TextValues Table::textValues(std::size_t field) const
{
    const detail::ColumnValues& column =
        columnOf(m_data ? &m_data->columns : nullptr, field, FieldType::String, "not a text field");
    // The pointers cover every slot, deleted ones included, and last only until the arrays next
    // grow.
    return {m_data->arena.data(), column.offsets.data(), column.lengths.data(), slotCount()};
}

std::span<const DayNumber> Table::dateValues(std::size_t field) const
{
    const detail::ColumnValues& column =
        columnOf(m_data ? &m_data->columns : nullptr, field, FieldType::Date, "not a date field");
    return {column.days.data(), slotCount()};
}

std::span<const DateTimeMs> Table::dateTimeValues(std::size_t field) const
{
    const detail::ColumnValues& column =
        columnOf(m_data ? &m_data->columns : nullptr, field, FieldType::DateTime, "not a date-time field");
    return {column.stamps.data(), slotCount()};
}

std::string Table::displayText(std::size_t field, std::size_t slot) const
{
    std::string out;
    appendDisplayText(out, field, slot);
    return out;
}

void Table::appendDisplayText(std::string& out, std::size_t field, std::size_t slot) const
{
    checkValue(field, slot);
    const detail::ColumnValues& column = m_data->columns[field];
    memoryGuard([&] {
        switch (column.type) {
        case FieldType::AutoInc: {
            // 24 bytes hold the 20 that the longest id takes.
            char digits[24];
            const auto result = std::to_chars(std::begin(digits), std::end(digits), id(slot));
            out.append(digits, result.ptr);
            break;
        }
        case FieldType::String:
            // Text appears exactly as stored, already cut and trimmed.
            out.append(m_data->arena, column.offsets[slot], column.lengths[slot]);
            break;
        case FieldType::Date:
            // Nulls append nothing.
            if (column.days[slot] != kNullDay)
                appendDate(out, column.days[slot], formatSettings());
            break;
        case FieldType::DateTime:
            if (column.stamps[slot] != kNullDateTime)
                appendDateTime(out, column.stamps[slot], formatSettings());
            break;
        default:
            break;
        }
    });
}

void Table::first()
{
    requireOpen();
    leaveAdding();
    // An insert in progress is posted or dropped before the cursor moves.
    m_cursor = nextLive(0);
    m_pastLast = false;
}

void Table::next()
{
    requireOpen();
    leaveAdding();
    // With no live record the cursor already sits at slotCount and stays.
    if (m_cursor >= slotCount())
        return;
    // Like any data set: moving on from the last record marks the end but stays on that record.
    const std::size_t following = nextLive(m_cursor + 1);
    if (following < slotCount())
        m_cursor = following;
    else
        m_pastLast = true;
}

bool Table::eof() const
{
    // True past the last record and for a table with no live record.
    return m_pastLast || m_cursor >= slotCount();
}

std::size_t Table::currentSlot() const
{
    return m_cursor;
}

void Table::disableControls()
{
    // Calls nest: only the matching number of enableControls calls notifies again.
    ++m_disableCount;
}

void Table::enableControls()
{
    // Extra enables beyond the disables are ignored.
    if (m_disableCount == 0)
        return;
    // Where nothing changed meanwhile (a save only reads the records) there is nothing to tell, so the controls
    // keep what they show as they show it.
    if (--m_disableCount == 0 && std::exchange(m_changedWhileDisabled, false))
        notifyChanged();
}

void Table::addObserver(TableObserver* observer)
{
    // An observer added twice is held once, so it is told once.
    if (std::ranges::find(m_observers, observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Table::removeObserver(TableObserver* observer)
{
    std::erase(m_observers, observer);
}

void Table::changed()
{
    // While controls are disabled, changes are only noted, and enableControls reports them once.
    if (controlsDisabled())
        m_changedWhileDisabled = true;
    else
        notifyChanged();
}

void Table::notifyChanged()
{
    // A copy: an observer may remove itself while it is told.
    const std::vector<TableObserver*> observers = m_observers;
    for (TableObserver* observer : observers)
        observer->tableChanged(*this);
}

} // namespace tavrin::store

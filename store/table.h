#pragma once
// The in-memory record store behind the window's table component: field and index definitions, create / open /
// close / delete, insert / set / post / cancel, a cursor, deletion by "ID", and the link to the controls that
// show the table (nested suspension, one notification when the last suspension resumes).
//
// Records are stored by column, not by row: a record is a slot number (slot = ID - 1, since IDs are given in
// insertion order and never reused). The text of every text value lives back to back in one byte arena of the
// table, each value an offset and a length; dates and date-times are numbers. A null text is the empty text, a
// null date or date-time a number no valid one has. Deleted slots are skipped by the cursor and by `liveSlots`.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/compiledformats.h"
#include "runtime/dates.h"
#include "runtime/failure.h"
#include "store/names.h"

namespace tavrin::store
{

// The data types a field definition may name (the full set the column-class mapping knows; the loader creates
// only AutoInc, String, Date and DateTime, and the store holds only those).
enum class FieldType {
    Unknown,
    String,
    Smallint,
    Integer,
    Word,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    AutoInc,
    Blob,
    Memo,
    Graphic,
    FmtMemo,
    ParadoxOle,
    DBaseOle,
    TypedBinary,
    Cursor,
    FixedChar,
    WideString,
    Largeint,
    ADT,
    Array,
    Reference,
    DataSet,
    OraBlob,
    OraClob,
    Variant,
    Interface,
    IDispatch,
    Guid
};

enum class FieldKind { Data, Calculated, Lookup, InternalCalc, Aggregate };

// The stored forms of a null date and a null date-time: values no valid one has.
inline constexpr DayNumber kNullDay = std::numeric_limits<DayNumber>::min();
inline constexpr DateTimeMs kNullDateTime = std::numeric_limits<DateTimeMs>::min();

// A failure of the store: the message is "DBISAM Engine Error # <code> <text>".
class EngineError : public Failure
{
public:
    EngineError(int code, const std::string& message);
    int code() const { return m_code; }

private:
    int m_code;
};

// Engine error codes.
constexpr int kMaxRecordSizeExceeded = 9477;
constexpr int kTableFull = 9479;
constexpr int kLimitsExceeded = 9492;
constexpr int kInvalidFieldName = 10038;
constexpr int kOutOfMemory = 11016;
constexpr int kTableExists = 13060;

// Store limits (rules of record size, field count and table size).
struct Limits {
    std::size_t maxFields = 1024;
    std::size_t maxRecordSize = 65535;
    std::uint64_t maxRecords = 99'999'999;
    std::uint64_t maxTableBytes = 2'000'000'000;
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    bool required = false;
};

// Field definitions; adding a name equal to one present (whole, ignoring case) fails with
// "A component named <name> already exists" and leaves the list as it was.
class FieldDefs
{
public:
    void clear()
    {
        m_defs.clear();
        m_counted = 0;
        m_names.clear();
    }
    void add(const std::string& name, FieldType type, int size, bool required);
    // As add, for a definition past the most fields a table takes: its name is tested and held and it counts in
    // size(), but nothing else of it is kept, since creating the table fails on the number of fields alone.
    void count(const std::string& name);
    // As count for each of the names "Blank" and the numbers from `first` on, `count` of them, at once; false, with
    // nothing counted, when any of them is present.
    bool countBlanks(std::uint64_t first, std::size_t count);
    // A hint before many definitions: room to test up to `names` names of `bytes` bytes in all.
    void reserveNames(std::size_t names, std::size_t bytes) { m_names.reserve(names, bytes); }
    // A hint that a definition named `name` comes soon (FieldNameSet::expect).
    void expect(std::string_view name) { m_names.expect(name); }
    std::size_t size() const { return m_defs.size() + m_counted; }
    // The definitions added, not counted only: operator[] reaches these.
    std::size_t keptSize() const { return m_defs.size(); }
    const FieldDef& operator[](std::size_t index) const { return m_defs[index]; }

private:
    std::vector<FieldDef> m_defs;
    std::size_t m_counted = 0;
    FieldNameSet m_names;
};

struct IndexDef {
    std::string name;
    std::string fields;
    bool primary = false;
};

class IndexDefs
{
public:
    void clear() { m_defs.clear(); }
    void add(const std::string& name, const std::string& fields, bool primary);
    std::size_t size() const { return m_defs.size(); }
    const IndexDef& operator[](std::size_t index) const { return m_defs[index]; }

private:
    std::vector<IndexDef> m_defs;
};

// A field of the open table, as the controls see it.
struct Field {
    std::string fieldName; // the stored name
    FieldType dataType = FieldType::Unknown;
    FieldKind fieldKind = FieldKind::Data;
    bool visible = true;
    int size = 0;
};

class Table;

// A control linked to the table (the grid, through its data source). Called only while the link is not
// suspended, except `recordDeleted`, which is told at once.
class TableObserver
{
public:
    virtual ~TableObserver() = default;
    // The table was opened or closed or a record added, or the link came back after a suspension in which one of
    // these happened: read everything again.
    virtual void tableChanged(Table& table) = 0;
    // The record in `slot` was deleted.
    virtual void recordDeleted(Table& table, std::size_t slot) = 0;
};

enum class TableState { Inactive, Browse, Insert };

class Table
{
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Settings.
    void setTableName(const std::string& name) { m_tableName = name; }
    const std::string& tableName() const { return m_tableName; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }
    bool exclusive() const { return m_exclusive; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    FieldDefs& fieldDefs() { return m_fieldDefs; }
    IndexDefs& indexDefs() { return m_indexDefs; }

    // Creates the table named `tableName` from the definitions. Checks, in this order: the number of fields
    // (9492), the field names (10038), a table of that name (13060), the record size (9477).
    void createTable();
    // Deletes the table named `tableName` from the in-memory database; fails when there is none or it is open.
    void deleteTable();
    void open();
    // Closes the table; a record being added is dropped. Nothing happens when it is not open.
    void close();
    bool active() const { return m_state != TableState::Inactive; }
    TableState state() const { return m_state; }

    // Fields of the open table (none while it is closed).
    std::size_t fieldCount() const;
    const Field& field(std::size_t index) const;
    // The index of the field of that name, ignoring case; -1 when none.
    int findField(std::string_view name) const;

    // Adding a record: insert, set fields, post (the store numbers "ID") or cancel.
    void insert();
    void setNull(std::size_t field);
    // Sets a field from text: text is cut to its size and trailing blanks removed (empty -> null); dates and
    // date-times must read under the settings ("'%s' is not a valid date[ and time]").
    void setText(std::size_t field, std::string_view text);
    // Numbers and stores the record (limits: 9479); tells the observers when the link is not suspended.
    void post();
    // Insert, the fields 1, 2 ... set from `values` as setText sets them (the fields after them null), and post,
    // in one step and without copying a value twice: the same failures in the same order. On a failure nothing
    // is added and the table is left browsing, as a cancel after the failed step would leave it. At most one
    // value fewer than there are fields.
    void appendRecord(std::span<const std::string_view> values);
    void cancel();
    // A hint before many posts to the open table: room for `records` more records and `textBytes` more bytes of
    // text, taken at once instead of growing step by step.
    void reserve(std::size_t records, std::size_t textBytes = 0);

    // Records.
    std::size_t recordCount() const;
    std::size_t slotCount() const;       // slots ever posted in this table, deleted ones included
    bool isLive(std::size_t slot) const; // posted and not deleted
    std::vector<std::size_t> liveSlots() const;
    std::int64_t id(std::size_t slot) const { return static_cast<std::int64_t>(slot) + 1; }
    // Slot of the record with that "ID"; -1 when there is none.
    std::int64_t slotOfId(std::int64_t id) const;
    // Deletes a live record ("Record not found" otherwise) and tells the observers at once.
    void deleteRecord(std::size_t slot);

    // Values of a posted record (field >= 1; field 0 is "ID").
    bool isNull(std::size_t field, std::size_t slot) const;
    std::string_view text(std::size_t field, std::size_t slot) const; // String fields
    DayNumber date(std::size_t field, std::size_t slot) const;        // Date fields
    DateTimeMs dateTime(std::size_t field, std::size_t slot) const;   // DateTime fields
    // The field's text form: "ID" in decimal; dates and date-times in the current format settings; null empty.
    std::string displayText(std::size_t field, std::size_t slot) const;
    void appendDisplayText(std::string& out, std::size_t field, std::size_t slot) const;
    // Bounds on the display texts, for sizing what is built from them: the bytes of every text value held
    // (deleted records' included), and the most bytes one value of a field of another type can show.
    std::size_t textBytes() const;
    std::size_t longestDisplayText(std::size_t field) const;

    // Read-only views of one field's stored values by slot, for going through many records without a call per
    // value: every slot below slotCount, deleted ones included, unchecked. Valid until a record is posted or the
    // table is closed. A null text is the empty text, a null date kNullDay, a null date-time kNullDateTime.
    struct TextValues {
        const char* arena = nullptr;
        const std::uint32_t* offsets = nullptr;
        const std::uint8_t* lengths = nullptr;
        std::size_t size = 0;
        std::string_view operator[](std::size_t slot) const { return {arena + offsets[slot], lengths[slot]}; }
    };
    TextValues textValues(std::size_t field) const;                      // String fields
    std::span<const DayNumber> dateValues(std::size_t field) const;      // Date fields
    std::span<const DateTimeMs> dateTimeValues(std::size_t field) const; // DateTime fields

    // Cursor over the live records in ascending "ID". Moving while a record is being added completes that record
    // first, as leaving it always does: posted when a field was set, else dropped. `next` on the last record
    // sets eof and leaves the last record current.
    void first();
    void next();
    bool eof() const;
    std::size_t currentSlot() const;

    // Link to the controls.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }
    void addObserver(TableObserver* observer);
    void removeObserver(TableObserver* observer);

private:
    friend class RecordCommaText;
    struct Data;
    // The value of one field of the record being added: a text's bytes (a view of `text`, or of the caller's
    // value while appendRecord runs), or a date's number.
    struct Pending {
        std::string text;
        std::string_view source;
        std::int64_t number = 0;
        bool null = true;
    };
    static std::vector<std::shared_ptr<Data>>& database();
    // The table was opened or closed or a record added: the observers are told now, or when the link comes back.
    void changed();
    void notifyChanged();
    void requireOpen() const;
    void requireAdding() const;
    void checkField(std::size_t field) const;
    void checkValue(std::size_t field, std::size_t slot) const;
    // Leaves the adding of a record the way moving off it does: posted when a field was set, else dropped.
    void leaveAdding();
    std::size_t nextLive(std::size_t slot) const;
    // The limits of a post, then the record stored and the table browsing on it.
    void postAdded();
    void postPending();
    // appendRecord's common case: each value read straight into its column, where nothing but a value can fail
    // (the record's room already taken, the limits not reached). False, with nothing changed, otherwise.
    bool appendInPlace(std::span<const std::string_view> values, const CompiledFormats& formats);
    // The state after a post: browsing on the new record, the observers told.
    void browseAdded();

    std::string m_tableName;
    bool m_exclusive = false;
    Limits m_limits;
    FieldDefs m_fieldDefs;
    IndexDefs m_indexDefs;
    TableState m_state = TableState::Inactive;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false; // something to tell when the link comes back
    std::vector<TableObserver*> m_observers;
    std::shared_ptr<Data> m_data;   // the open table's data (owned by the in-memory database)
    std::vector<Pending> m_pending; // per field, while adding
    bool m_modified = false;        // a field of the record being added was set
    std::size_t m_cursor = 0;       // the current slot; the slot count when there is no record
    bool m_pastLast = false;        // a move went beyond the last record, which stays current
};

// The display texts of fields 1 to `count` of records, as Table::displayText gives them, joined as
// joinCommaText joins them, for a save going through many records: how each field is written is chosen once,
// and each line is written straight into the memory it goes out from. Valid while the table's records, its
// fields and the format settings stay as they are.
class RecordCommaText
{
public:
    RecordCommaText(const Table& table, std::size_t count);

    // The most bytes the line of any record can take.
    std::size_t most() const { return m_most; }
    // Writes the line of the record in `slot` into `p`, which has room for most() bytes; returns the end.
    char* write(char* p, std::size_t slot) const;

private:
    struct Column {
        FieldType type;
        const std::uint32_t* offsets;
        const std::uint8_t* lengths;
        const DayNumber* days;
        const DateTimeMs* stamps;
    };
    // How the texts of the date patterns are written as comma values, where that is the same for every value.
    enum class Quoting : std::uint8_t { Varies, Never, Always };
    char* writeDate(char* p, DayNumber day) const;
    char* writeDateTime(char* p, DateTimeMs value) const;

    const Table& m_table;
    const CompiledFormats& m_formats;
    mutable WideDateWriter m_dates;              // a cache of texts: writing a line changes nothing that can be seen
    Quoting m_dateQuoting = Quoting::Varies;     // a date, or a date-time without its time
    Quoting m_dateTimeQuoting = Quoting::Varies; // a date-time with its time
    std::size_t m_dateWidth = 0;                 // the bytes of every date, where the date quoting is known
    const char* m_arena;
    std::size_t m_arenaMemory = 0; // the bytes of the arena's memory, which may be read past its text
    std::vector<Column> m_columns;
    std::size_t m_most = 0;
};

} // namespace tavrin::store

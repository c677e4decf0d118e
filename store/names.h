#pragma once
// Field names as the record store holds them. Names compare ignoring case in Windows-1252 (runtime/bytetext.h),
// not in the C locale, which knows only ASCII.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/bytetext.h"

namespace tavrin::store
{

// The stored name: the first 30 bytes, then bytes 1 to 32 removed at both ends.
std::string storedFieldName(std::string_view name);

// True when the store accepts the stored name on its own: not empty, and its first byte upper-cased is a letter
// A to Z, an underscore or a byte 129 to 254. Duplicates are a separate test.
bool isValidStoredName(std::string_view storedName);

// A set of field names compared whole, ignoring case, small enough to hold every name of a header of millions:
// the names "Blank" and a number (as the loader names empty header names, one number after another) are held as
// runs of numbers, every other name as its upper-cased bytes.
class FieldNameSet
{
public:
    // Adds `name`; false, with nothing changed, when an equal name is present. A failure changes nothing.
    bool insert(std::string_view name);
    // Adds the names "Blank" and each number from `first` on, `count` of them (from 1 on), at once; false, with
    // nothing changed, when any of them is present.
    bool insertBlanks(std::uint64_t first, std::uint64_t count);
    void clear();
    // A hint before many names: room for `names` names other than "Blank" names, of `bytes` bytes in all.
    void reserve(std::size_t names, std::size_t bytes);
    // A hint that `name` is to be added soon: its place in the table is fetched into the cache meanwhile, for a
    // header of millions of names would otherwise spend most of its time waiting for those places one by one.
    void expect(std::string_view name);

private:
    bool insertRun(std::uint64_t first, std::uint64_t end);
    bool insertOther(std::string_view name);
    std::string_view other(std::uint32_t index) const;
    // The hash of `name` upper-cased, which `upper` receives.
    static std::size_t upperHash(std::string_view name, std::string& upper);

    std::map<std::uint64_t, std::uint64_t> m_runs;              // a run's first number -> one past its last
    std::map<std::uint64_t, std::uint64_t>::iterator m_lastRun; // the last run, where there is one
    std::uint64_t m_lastEnd = 0;                                // one past the last run's last number; 0 without runs
    std::string m_bytes;                                        // the other names upper-cased, back to back
    std::vector<std::uint32_t> m_ends;                          // where each of them ends in m_bytes
    std::vector<std::uint32_t> m_slots;                         // open addressing over them: 0 free, else index + 1
    std::vector<std::uint8_t> m_tags;                           // per slot, a byte of the hash of its name
    std::string m_upper;                                        // the name being added, upper-cased
    std::string m_expected;                                     // the name expected soon, upper-cased
};

} // namespace tavrin::store

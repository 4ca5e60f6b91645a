#pragma once

// Where the records of a script state file lie, for tests that change a few words of a real save: each object's
// creation and contents record, the text of its strings, the fields of its functions. Objects inside a
// coroutine's record are not mapped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OrvaneTest
{

class StateFileMap
{
public:
    // Throws std::runtime_error when the file is not laid out as a state file.
    explicit StateFileMap(const std::vector<uint8_t>& bytes);

    struct Object
    {
        uint32_t type = 0;
        size_t creation = 0; // the creation record's first field (after its tag and end), 0 without one
        size_t contents = 0; // likewise for the contents record
    };
    const std::vector<Object>& objects() const { return objects_; }

    // The object whose string is text.
    std::optional<uint32_t> stringObject(const std::string& text) const;
    // The function named name.
    std::optional<uint32_t> functionNamed(const std::string& name) const;
    // The table with a slot whose key is the string key.
    std::optional<uint32_t> tableWithKey(const std::string& key) const;
    // Where a table's root flag lies.
    size_t rootFlag(uint32_t table) const;

    // Fields of a function's contents record.
    struct Outer
    {
        size_t kind;   // the outer kind word
        size_t source; // the source value's last word (an integer's value)
    };
    uint32_t nestedFunction(uint32_t function, uint32_t n) const;
    Outer outer(uint32_t function, uint32_t n) const;
    // Where the two copies of a function's code start (the first is followed by its digest), and their length.
    struct Code
    {
        size_t first, second, length;
    };
    Code code(uint32_t function) const;

private:
    uint32_t word(size_t at) const;
    size_t skipValue(size_t at) const;
    // Index of the object a reference value at `at` names; nullopt for another value.
    std::optional<uint32_t> referenceAt(size_t at) const;
    // The creation record's eight counts of a function.
    uint32_t count(uint32_t function, int which) const;
    // Where the nested functions, and the outers, of a function's contents start.
    size_t nestedFunctions(uint32_t function) const;

    const std::vector<uint8_t>& bytes_;
    std::vector<Object> objects_;
};

} // namespace OrvaneTest

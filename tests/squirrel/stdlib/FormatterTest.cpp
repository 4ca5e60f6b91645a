/*
 * Checks SQFormatter::format, which expands a printf-style format string against a FormatArguments
 * object into an output string, or fails and sets an error message. VectorArguments adapts a
 * vector of variants to that interface, so each case can mix integers, floats, strings and a value
 * of no supported kind. A table of Case values drives one parameterized test that checks either
 * the text or the error, split into conversion cases and error cases. A second test compares plain
 * %d, %i and %f output with snprintf over edge values. A third checks the longest accepted run of
 * flag characters.
 */
#include "sqstdformatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace {

// An argument of none of the kinds the formatter reads, used to provoke the float-expected error.
struct Other {};
using Value = std::variant<int, float, std::string, Other>;

// Answers the formatter's questions about the arguments by the variant's active alternative, and
// converts between integer and float on request.
class VectorArguments : public FormatArguments {
public:
    explicit VectorArguments(std::vector<Value> values) : values_(std::move(values)) {}
    int count() const override { return static_cast<int>(values_.size()); }
    Kind kind(int i) const override
    {
        // The variant index follows the alternative order of Value (int, float, std::string,
        // Other), so index 0 is Integer and index 3 falls to Other.
        switch (values_[static_cast<std::size_t>(i)].index()) {
        case 0: return Kind::Integer;
        case 1: return Kind::Float;
        case 2: return Kind::String;
        default: return Kind::Other;
        }
    }
    int integerValue(int i) const override
    {
        const Value &v = values_[static_cast<std::size_t>(i)];
        // A float asked for as an integer is truncated toward zero, which is how the case "%d" of
        // 2.9f prints "2".
        return v.index() == 0 ? std::get<int>(v) : static_cast<int>(std::get<float>(v));
    }
    double floatValue(int i) const override
    {
        const Value &v = values_[static_cast<std::size_t>(i)];
        // An integer asked for as a float widens to double, as "%g" of 100000 relies on.
        return v.index() == 0 ? std::get<int>(v) : std::get<float>(v);
    }
    std::string_view stringValue(int i) const override { return std::get<std::string>(values_[static_cast<std::size_t>(i)]); }

private:
    std::vector<Value> values_;
};

// One table row: a format, its arguments and either the expected text or the expected error
// message.
struct Case {
    std::string fmt;
    std::vector<Value> args;
    std::string expected; // output, or the error message when `fails`
    bool fails = false;
};

// Names the case by its format string in test listings instead of the struct's raw bytes.
void PrintTo(const Case &c, std::ostream *out) {
    *out << ::testing::PrintToString(c.fmt);
}

class Format : public testing::TestWithParam<Case> {};

TEST_P(Format, ProducesTextOrError)
{
    const Case &c = GetParam();
    std::string out;
    const char *error = nullptr;
    VectorArguments args(c.args);
    // format returns false and sets error on failure, and on success the error pointer is printed
    // only as a diagnostic.
    bool ok = SQFormatter::format(c.fmt, args, out, error);
    if (c.fails) {
        ASSERT_FALSE(ok) << c.fmt;
        EXPECT_STREQ(error, c.expected.c_str()) << c.fmt;
    } else {
        ASSERT_TRUE(ok) << c.fmt << ": " << error;
        EXPECT_EQ(out, c.expected) << c.fmt;
    }
}

// Worked cases: "%u" of -1 wraps to the 32-bit unsigned 4294967295; "%s" of "a\0b" stops at the
// NUL and prints "a"; "%d" with three arguments prints only the first, so spare arguments are not
// an error; "%--++  ##00d" of 5 yields "+5", the minus flag cancelling the zero padding.
INSTANTIATE_TEST_SUITE_P(Conversions, Format, testing::Values(
    Case{"plain", {}, "plain"},
    Case{"100%%", {}, "100%"},
    Case{"%d|%i", {42, -7}, "42|-7"},
    Case{"%d", {2.9f}, "2"},
    Case{"%u", {-1}, "4294967295"},
    Case{"%x %X %o", {255, 255, 8}, "ff FF 10"},
    Case{"%c%c", {72, 0x169}, "Hi"},
    Case{"%5d|%-5d|%05d|%+d|% d", {42, 42, 42, 42, 42}, "   42|42   |00042|+42| 42"},
    Case{"%#x|%#o", {255, 8}, "0xff|010"},
    Case{"%.3d", {7}, "007"},
    Case{"%e", {12345.678f}, "1.234568e+04"},
    Case{"%G", {1e-10f}, "1E-10"},
    Case{"%f|%.2f|%8.3f|%-8.1f|", {1.5f, 3.14159f, 2.5f, 2.5f}, "1.500000|3.14|   2.500|2.5     |"},
    Case{"%g %E", {100000, 0.5f}, "100000 5.000000E-01"},
    Case{"%s|%5s|%-5s|%.2s", {std::string("ab"), std::string("ab"), std::string("ab"), std::string("abc")}, "ab|   ab|ab   |ab"},
    Case{"%s", {std::string("a\0b", 3)}, "a"},
    Case{"%d", {1, 2, 3}, "1"},
    Case{"%--++  ##00d", {5}, "+5"},
    Case{"%20s", {std::string("x")}, "                   x"}));

// "abc%" fails with the missing-parameter message when no argument is left, but with "invalid
// format" when one is. A three-digit width or precision is rejected, and the flag run here is
// longer than the twenty accepted in FormatLimits.
INSTANTIATE_TEST_SUITE_P(Errors, Format, testing::Values(
    Case{"%d %d", {1}, "not enough paramters for the given format string", true},
    Case{"abc%", {}, "not enough paramters for the given format string", true},
    Case{"abc%", {1}, "invalid format", true},
    Case{"%ld", {1}, "invalid format", true},
    Case{"%y", {1}, "invalid format", true},
    Case{"%123d", {1}, "width format too long", true},
    Case{"%1.123f", {1.0f}, "precision format too long", true},
    Case{"%---------------------d", {1}, "format too long", true},
    Case{"%s", {1}, "string expected for the specified format", true},
    Case{"%d", {std::string("1")}, "integer expected for the specified format", true},
    Case{"%f", {Other{}}, "float expected for the specified format", true},
    Case{"%q", {std::string("x")}, "invalid format", true}));

// Plain %d, %i and %f specs are written without printf: the text must still be printf's, down to
// ties rounded half to even, negative zero, widths narrower than the text and non-finite values.
TEST(FormatPlainSpecs, MatchPrintf)
{
    const char *integerSpecs[] = {"%d", "%i", "%5d", "%1d", "%12i"};
    const int integers[] = {0, 7, -7, 42, 123456, INT_MAX, INT_MIN};
    const char *floatSpecs[] = {"%f", "%.2f", "%.0f", "%.f", "%8.3f", "%1.1f", "%.20f", "%99.99f"};
    const float floats[] = {0.0f, -0.0f, 0.125f, 0.375f, 2.5f, -3.5f, 1e-7f, 3.14159f, 123456.5f, 3.0e38f,
                            -3.0e38f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // Builds the expected text with snprintf for the same spec and compares it with the
    // formatter's output for the same value.
    auto expectPrintf = [](const char *spec, Value value, auto printfValue) {
        char expected[512];
        // 512 bytes covers the widest case, "%99.99f" of -3.0e38: a sign, 39 integer digits, a
        // point and 99 decimals make 140 characters.
        std::snprintf(expected, sizeof expected, spec, printfValue);
        std::string out;
        const char *error = nullptr;
        VectorArguments args({value});
        ASSERT_TRUE(SQFormatter::format(spec, args, out, error)) << spec << ": " << error;
        EXPECT_EQ(out, expected) << spec << " of " << printfValue;
    };
    for (const char *spec : integerSpecs)
        for (int value : integers)
            expectPrintf(spec, value, value);
    for (const char *spec : floatSpecs)
        for (float value : floats)
            expectPrintf(spec, value, static_cast<double>(value));
}

TEST(FormatLimits, TwentyFlagCharactersAreAccepted)
{
    std::string out;
    const char *error = nullptr;
    VectorArguments args({5});
    // Twenty dashes are the most flags accepted; one more gives "format too long" in the Errors
    // cases.
    EXPECT_TRUE(SQFormatter::format("%--------------------d", args, out, error)) << error;
    EXPECT_EQ(out, "5");
}

} // namespace

// A self-contained test runner for the builds that have no GoogleTest (the
// mingw-w64 cross build): tests register by name, checks report the file,
// the line and both values, and the run ends with "N passed, N failed".
#ifndef RIFFMETA_TESTS_WINDOWS_CHECK_H
#define RIFFMETA_TESTS_WINDOWS_CHECK_H

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace riffmeta::wintest {

// Collects tests at program start and runs them one after another. Each WTEST defines a static
// Registration whose constructor appends to Registry() before main, and RunAll later walks that
// list. A failed check prints and counts but does not leave the test, so a test must return by
// itself before it uses a null pointer. The count is shared by all tests and set to 0 before each
// one.
struct TestCase {
    const char* name;
    void (*run)();
};

inline std::vector<TestCase>& Registry()
{
    // A local static is built on first use, so a Registration in any source file finds a finished
    // list, whatever order the files are initialised in.
    static std::vector<TestCase> tests;
    return tests;
}

struct Registration {
    Registration(const char* name, void (*run)()) { Registry().push_back({name, run}); }
};

// Failed checks of the test that is running.
inline int& CurrentFailures()
{
    static int failures = 0;
    return failures;
}

template <typename T>
std::string Show(const T& value)
{
    // The type needs an operator<<. A uint8_t comes out as a character, not as a number.
    std::ostringstream out;
    out << value;
    return out.str();
}

// The quotes make an empty string or a trailing blank visible.
inline std::string Show(const std::string& value) { return "\"" + value + "\""; }

template <typename T>
std::string Show(const std::vector<T>& values)
{
    // The string overload must stand above this one: std::string belongs to std, so
    // argument-dependent lookup would not find a later overload.
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i) out += (i > 0 ? ", " : "") + Show(values[i]);
    return out + "}";
}

inline void Fail(const char* file, int line, const std::string& what)
{
    ++CurrentFailures();
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
}

template <typename A, typename B>
void CheckEqual(const A& actual, const B& expected, const char* text, const char* file, int line,
                const std::string& context = {})
{
    // Values are turned into text only on a mismatch, yet both types must be printable for the
    // call to compile.
    if (actual == expected) return;
    Fail(file, line,
         std::string(text) + (context.empty() ? "" : " [" + context + "]") + "\n    actual:   " + Show(actual) +
             "\n    expected: " + Show(expected));
}

// Runs every test whose name contains `filter`; 0 when none failed.
inline int RunAll(const std::string& filter = {})
{
    int passed = 0;
    int failed = 0;
    for (const TestCase& test : Registry()) {
        if (!filter.empty() && std::string(test.name).find(filter) == std::string::npos) continue;
        CurrentFailures() = 0;
        test.run();
        if (CurrentFailures() == 0) {
            ++passed;
            std::printf("ok   %s\n", test.name);
        } else {
            ++failed;
            std::printf("FAIL %s\n", test.name);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A filter that matches no test also gives 1, so a mistyped name does not pass for success.
    return failed == 0 && passed > 0 ? 0 : 1;
}

} // namespace riffmeta::wintest

// The function is declared first so that the Registration can take its address; the braces after
// the macro become its body.
#define WTEST(name)                                                                                                    \
    static void name();                                                                                                \
    static const ::riffmeta::wintest::Registration name##Registration(#name, name);                                    \
    static void name()

// The do-while makes the macro one statement, so it can stand unbraced before an else.
#define WCHECK(condition)                                                                                              \
    do {                                                                                                               \
        if (!(condition)) ::riffmeta::wintest::Fail(__FILE__, __LINE__, "check failed: " #condition);                  \
    } while (0)

// The optional last argument is a context such as a case name. A comma inside bare braces splits
// the arguments, so a list of several elements needs parentheses or a variable.
#define WCHECK_EQ(actual, expected, ...)                                                                               \
    ::riffmeta::wintest::CheckEqual((actual), (expected), #actual " == " #expected, __FILE__,                          \
                                    __LINE__ __VA_OPT__(, ) __VA_ARGS__)

#endif

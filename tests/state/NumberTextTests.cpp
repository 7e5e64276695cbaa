// Value texts are read the same way whatever locale the host process runs with.
#include "curves/GestureRecorder.h"
#include "state/NumberText.h"
#include "state/StateBlobs.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>

namespace
{
struct NumberCase
{
    const char* text;
    std::optional<double> expected;
};

// What strtod reads in the "C" locale, by hand.
const NumberCase numberCases[] = {
    { "0.5", 0.5 },
    { "1e0", 1.0 },
    { "1.5E3", 1500.0 },
    { "-0.25", -0.25 },
    { "+2", 2.0 },
    { ".75", 0.75 },
    { "7.", 7.0 },
    { "  \t\n0.125", 0.125 },
#if defined(_WIN32)
    // The Windows C library that the cross-build links reads no hexadecimal forms.
    { "0x1p-1", std::nullopt },
#else
    { "0x1p-1", 0.5 },
    { "0X10", 16.0 },
#endif
    { "120.004", 120.004 },
    { "", std::nullopt },
    { " ", std::nullopt },
    { "0.5abc", std::nullopt },
    { "0.5 ", std::nullopt },
    { "0,5", std::nullopt },
    { "abc", std::nullopt },
    { "1e", std::nullopt },
    { "--1", std::nullopt },
    { "0.5\n", std::nullopt },
};

void expectNumbers()
{
    for (const auto& c : numberCases)
    {
        const auto result = tavro::parseNumber (c.text);
        ASSERT_EQ (result.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
        if (c.expected)
            EXPECT_EQ (*result, *c.expected) << "\"" << c.text << "\"";
    }

#if ! defined(_WIN32)
    // Not finite, but numbers all the same: whether they are legal is the caller's concern.
    EXPECT_TRUE (std::isnan (tavro::parseNumber ("nan").value_or (0.0)));
    EXPECT_TRUE (std::isinf (tavro::parseNumber ("-inf").value_or (0.0)));
#endif
    EXPECT_FALSE (tavro::parseNumber (nullptr).has_value());
}

/** Switches the whole process, C library and C++ streams alike, to a locale for one scope. */
class ScopedProcessLocale
{
public:
    explicit ScopedProcessLocale (const char* name)
        : previous (std::setlocale (LC_ALL, nullptr))
        , previousGlobal (std::locale())
    {
        active = std::setlocale (LC_ALL, name) != nullptr;

        if (active)
        {
            try
            {
                std::locale::global (std::locale (name));
            }
            catch (const std::runtime_error&)
            {
            }
        }
    }

    ~ScopedProcessLocale()
    {
        std::locale::global (previousGlobal);
        std::setlocale (LC_ALL, previous.c_str());
    }

    bool isActive() const { return active; }

private:
    std::string previous;
    std::locale previousGlobal;
    bool active = false;
};

/** The first comma-decimal locale that this machine can switch to, if any. */
const char* const commaLocales[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                     "it_IT.UTF-8", "German_Germany.1252", "de-DE" };

TEST (NumberText, ReadsAsTheCLibraryDoesInTheCLocale)
{
    expectNumbers();
}

TEST (NumberText, CommaDecimalLocaleChangesNothing)
{
    for (const auto* name : commaLocales)
    {
        ScopedProcessLocale locale (name);

        if (! locale.isActive())
            continue;

        // The process really does read numbers with a comma now: the C library's own strtod
        // stops at the point.
        char* end = nullptr;
        const char* half = "0.5";
        EXPECT_EQ (std::strtod (half, &end), 0.0) << name;
        EXPECT_EQ (end, half + 1) << name;
        ASSERT_STREQ (std::localeconv()->decimal_point, ",") << name;

        expectNumbers();

        // Sessions saved and loaded in that process survive, and a state written elsewhere loads.
        TavroProcessor source;
        test_support::setPlain (source, "volume", 0.37f);
        test_support::setPlain (source, "tempo", 133.25f);
        test_support::setPlain (source, "point05", 0.123456f);
        juce::MemoryBlock data;
        source.getStateInformation (data);
        ASSERT_GT (data.getSize(), 9u);
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + 8, (int) data.getSize() - 9);
        EXPECT_TRUE (text.contains ("id=\"tempo\" value=\"133.25\"")) << text;

        TavroProcessor target;
        ASSERT_TRUE (target.restoreState (data.getData(), (int) data.getSize())) << name;
        EXPECT_EQ (test_support::snapshot (target), test_support::snapshot (source));

        const auto written = state_blobs::blob (state_blobs::xml (state_blobs::fullState()));
        TavroProcessor other;
        ASSERT_TRUE (other.restoreState (written.getData(), (int) written.getSize()));
        EXPECT_NEAR (test_support::plain (other, "tempo"), 133.25f, 1.0e-4f);
        return;
    }

    GTEST_SKIP() << "no comma-decimal locale can be set on this machine (tried de_DE, fr_FR, nl_NL, it_IT, German_Germany); "
                    "generate one, e.g. with Debian's locales package: localedef -i de_DE -f UTF-8 de_DE.UTF-8";
}
} // namespace

/*
 * Converts between doubles and text without regard to the process locale. Parsing goes through a
 * private "C" locale object, made on the first parseNumber call and only read after that, and the
 * platform's strtod variant that takes a locale. Formatting uses std::to_chars, which takes no
 * locale.
 */
#include "state/NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

#if defined(__APPLE__) || defined(__FreeBSD__)
#include <xlocale.h>
#endif

namespace tavro
{
namespace
{
    /** The "C" locale as an object of its own, so that reading numbers neither follows nor
        changes the locale of the process. Created once, never changed. */
    class ClassicLocale
    {
    public:
#if defined(_WIN32)
        ClassicLocale() noexcept
            : handle (_create_locale (LC_ALL, "C"))
        {
        }
        ~ClassicLocale()
        {
            if (handle != nullptr)
                _free_locale (handle);
        }

        bool isValid() const noexcept { return handle != nullptr; }
        double read (const char* text, char** end) const noexcept { return _strtod_l (text, end, handle); }

    private:
        _locale_t handle;
#else
        ClassicLocale() noexcept
            : handle (newlocale (LC_ALL_MASK, "C", (locale_t) 0))
        {
        }
        ~ClassicLocale()
        {
            if (handle != (locale_t) 0)
                freelocale (handle);
        }

        bool isValid() const noexcept { return handle != (locale_t) 0; }
        double read (const char* text, char** end) const noexcept { return strtod_l (text, end, handle); }

    private:
        locale_t handle;
#endif

        ClassicLocale (const ClassicLocale&) = delete;
        ClassicLocale& operator= (const ClassicLocale&) = delete;
    };

    const ClassicLocale& classicLocale() noexcept
    {
        // A function-local static: the language makes its creation on first use thread-safe, and
        // it is freed at exit.
        static const ClassicLocale locale;
        return locale;
    }
} // namespace

std::optional<double> parseNumber (const char* text) noexcept
{
    const auto& locale = classicLocale();

    // If the locale could not be created, every parse fails rather than falling back to the
    // process locale.
    if (text == nullptr || ! locale.isValid())
        return {};

    char* end = nullptr;
    const auto value = locale.read (text, &end);

    // Rejects text with no number (end == text) and any trailing characters, so "1.5x" and "1.5 "
    // give nothing.
    if (end == text || *end != '\0')
        return {};

    return value;
}

std::string numberText (double value)
{
    char text[64];
    // With no format given, to_chars writes the shortest text that reads back to the same double,
    // and result.ptr marks where it ends.
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return { text, result.ptr };
}
} // namespace tavro

/*
 * Turns a technique into its fixed text by searching a small table of pairs.
 */
#include <Voicebook/Technique.h>

namespace Voicebook {

const char* techniqueToString(Technique technique)
{
    struct Row
    {
        Technique technique;
        const char* text;
    };
    static constexpr Row rows[] = {
        {Technique::none, "none"},
        {Technique::pizz, "pizz"},
        {Technique::arco, "arco"},
        {Technique::ricochet, "ricochet"},
        {Technique::plucked, "plucked"},
        {Technique::steadyblow, "steadyblow"},
    };
    for (const Row& row : rows) {
        if (row.technique == technique)
            return row.text;
    }
    // Reached by values cast from other numbers, such as Technique(6); the none row must therefore
    // stay first.
    return rows[0].text;
}

} // namespace Voicebook

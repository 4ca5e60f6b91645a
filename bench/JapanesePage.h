#pragma once

#include <cstddef>
#include <string>

namespace OrvaneBench
{

// 400 base characters of Japanese in the engine's markup: kana and kanji with punctuation, a ruby
// ("#{ruby}base#") every few sentences, a line feed now and then.
inline std::string JapanesePage()
{
    const char* sentences[] = {"吾輩は猫である。", "名前はまだ無い。", "#{けんとう}見当#がつかぬ。", "「どこで生れたか」と",
                               "何でも薄暗いじめじめした所で", "ニャーニャー泣いていた事だけは", "#{きおく}記憶#している。\n"};
    std::string text;
    size_t characters = 0;
    for (size_t i = 0; characters < 400; ++i)
    {
        const std::string s = sentences[i % 7];
        text += s;
        bool inRuby = false;
        for (unsigned char c : s)
        {
            if (c == '{' || c == '}')
                inRuby = c == '{';
            else if (!inRuby && (c & 0xC0) != 0x80 && c != '#' && c != '\n' && characters < 400)
                ++characters;
        }
    }
    return text;
}

} // namespace OrvaneBench

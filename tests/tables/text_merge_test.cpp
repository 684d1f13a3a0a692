// \ and \\ lines, TEXT blocks, the merge delimiters, _PRETEXT and the
// merge file.
#include <gtest/gtest.h>

#include "language/program_fixture.h"

namespace tarnic {
namespace {

class TextMerge : public test::ProgramTest {
protected:
    // The expectations depend on exact line breaks and leading blanks, so this drops what run
    // returns and hands back the captured output itself.
    std::string raw(const std::string& source) {
        run(source);
        return out_.text();
    }
};

// Cases that change the delimiters or _PRETEXT put them back at their end. A merged value breaks
// after 1024 characters, so 1030 z's show as 1024 and then 6. When f turns merging off in the
// middle of a line, its own 'x' still appears but the <<2>> after it is copied as it stands.
TEST_F(TextMerge, MergedTextOnTheScreen) {
    struct Case {
        const char* source;
        std::string shown;
    } cases[] = {
        {"SET TEXTMERGE OFF\n\\\\ a<<1+1>>b\n", "a<<1+1>>b"},
        {"SET TEXTMERGE ON\n\\\\ a<<1+1>>b\n", "a2b"},
        {"SET TEXTMERGE ON\n\\\\ <<'x  '>>|<<.T.>>|<<>>|<<3.5>>\n", "x  |.T.||3.5"},
        {"SET TEXTMERGE ON\n\\\\ <<'one' + CHR(13) + CHR(10) + 'two'>>\n", "one\ntwo"},
        {"SET TEXTMERGE ON\n\\\\ <<REPLICATE('z', 1030)>>\n", std::string(1024, 'z') + "\nzzzzzz"},
        {"SET TEXTMERGE ON\nSET TEXTMERGE DELIMITERS TO '{', '}'\n\\\\ a<<1>>{2*2}\nSET TEXTMERGE DELIMITERS\n",
         "a<<1>>4"},
        {"SET TEXTMERGE ON\n\\\\ <<1>><<f()>><<2>>\nFUNCTION f\nSET TEXTMERGE OFF\nRETURN 'x'\n", "1x<<2>>"},
        {"_PRETEXT = '  '\n\\ a\n\\ b\n\\\\ c\n_PRETEXT = ''\n", "\n  a\n  bc"},
        {"SET TEXTMERGE ON\nTEXT\nfirst <<1+2>>\n  second\nENDTEXT\n? 'after'\n", "\nfirst 3\n  second\nafter"},
        {"SET TEXTMERGE ON NOSHOW\n\\ nothing\nSET TEXTMERGE OFF SHOW\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(raw(c.source), c.shown) << c.source;
}

TEST_F(TextMerge, ALeftDelimiterWithoutARightOneFailsAfterTheTextBeforeIt) {
    EXPECT_EQ(error_of("SET TEXTMERGE ON\n\\\\ a<<b\n"), 200);
    EXPECT_EQ(out_.text(), "a");
    EXPECT_EQ(error_of("SET TEXTMERGE ON\n\\\\ <<1+>>\n"), 231);  // the compiler's own error
}

TEST_F(TextMerge, TheMergeFile) {
    // A single backslash writes CR LF before its text and a double one goes on with the same line,
    // which gives "\r\nn=.T.!". ADDITIVE keeps that text and writes after it.
    run("SET TEXTMERGE TO merged\nSET TEXTMERGE ON NOSHOW\n\\ n=<<_TEXT > 0>>\n\\\\ !\nSET TEXTMERGE TO\n"
        "SET TEXTMERGE TO merged ADDITIVE\n\\ more\nSET TEXTMERGE TO\n");
    EXPECT_EQ(read("merged.TXT"), "\r\nn=.T.!\r\nmore");
    EXPECT_EQ(out_.text(), "");
    // A number a program stores must be a file opened by number, and
    // writable.
    write("ro.txt", "x");
    // No file was opened as number 7, while FOPEN without a mode gives a real number that can only
    // be read.
    EXPECT_EQ(error_of("_TEXT = 7\n\\ x\n"), 111);
    EXPECT_EQ(error_of("_TEXT = FOPEN('ro.txt')\n\\ x\n"), 146);
    EXPECT_EQ(error_of("_TEXT = FCREATE('own.txt')\n\\\\ own\n=FCLOSE(_TEXT)\n_TEXT = -1\n"), 0);
    EXPECT_EQ(read("own.txt"), "own");
}

}  // namespace
}  // namespace tarnic

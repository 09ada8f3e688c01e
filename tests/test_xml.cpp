#include "base/Xml.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// Control bytes and bytes past ASCII as escapes, so a failing document can be read.
std::string Shown(const QByteArray& bytes, qsizetype limit = 160) {
    std::string shown;
    for (qsizetype k = 0; k < std::min(bytes.size(), limit); ++k) {
        const auto u = static_cast<unsigned char>(bytes[k]);
        if (u >= 0x20 && u < 0x7f && u != '\\') {
            shown += char(u);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            shown += escape;
        }
    }
    if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
    return shown;
}

// How deep the parser nested elements, read off the tree it built; it keeps what it
// had built when it gives up, so this is also how deep it went on a broken file.
int TreeDepth(const TiXmlNode& node) {
    int deepest = 0;
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
        if (child->ToElement()) deepest = std::max(deepest, 1 + TreeDepth(*child));
    return deepest;
}

// The count follows the markup as the parser reads it, whatever text and values hold.
TEST(XmlNesting, CountsElementsNotLookalikes) {
    const struct {
        std::string_view xml;
        int depth;
    } cases[] = {
        {"", 0},
        {"<a/>", 0},
        {"<a></a>", 1},
        {"<a><b><c/></b></a>", 2},
        {"<a>/></a>", 1},
        {"<a>/>/>/><b>/></b></a>", 2},
        {"<a x=\"/>\"><b y='/>'></b></a>", 2},
        {"<a x = \"</a></a>\"><b/></a>", 1},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b></b></a>", 2},
        {"<?xml version=\"</a></a>\"?><a><b></b></a>", 2},
        {"<!DOCTYPE a><a><b/></a>", 1},
        // Broken: closings before openings never make room for more depth.
        {"</a></a></a><b><c></c></b>", 2},
        // Unclosed: every open counts.
        {"<a><a><a>", 3},
        // Names: the parser takes 0x7F and every byte above it as a letter.
        {"<\x7f><\x7f></\x7f></\x7f>", 2},
        {"<\x80\xff></\x80\xff>", 1},
        {"<_><_1.-:/></_>", 1},
        // A byte-order mark after "<" is white space to the parser.
        {"<\xef\xbb\xbf" "a></a>", 1},
        // White space is the C library's, \v and \f included, before a value too.
        {"<a x=\v\"/>\"></a>", 1},
        {"<a x=\f'/>'></a>", 1},
        {"<a\vx='1'\f\r\ny = '2'\t></a>", 1},
        // A multi-byte lead takes the bytes after it, a closing quote or "<" too.
        {"<a x=\"\xc3\"/>\"></a>", 1},
        {"<a x='\xe2'/>'></a>", 1},
        {"<a>\xc3<b></a>", 1},
        // A numeric reference runs to the next ";", across quotes and tags.
        {"<a x=\"&#x\"/>x41;\"></a>", 1},
        {"<a x=\"&#\"/>#65;\"></a>", 1},
        {"<a>&#<b>#60;</a>", 1},
        // A NUL ends the document, except inside a multi-byte character.
        {"<a></a>\0<b><c></c></b>"sv, 1},
        {"<a x=\"\xc3\0\"><b></b></a>"sv, 2},
        // Comments need a "-->" after their "<!--"; other "<!" and "<?" end at ">".
        {"<a><!--></a>--></a>", 1},
        {"<a><?pi <b> ?></a>", 1},
        {"<a><!DOCTYPE b [<!ELEMENT b ANY>]></a>", 1},
        {"<?xml version='>' ?><a></a>", 1},
        // Values: an unclosed quote ends the document; a bare one ends at "/".
        {"<a><b x=\"/></b></a>", 1},
        {"<a x=/><b></b>", 1},
        {"<a x=y><b></b></a>", 2},
        // The parser gives up at an end tag naming another element; the count reads on.
        {"<a></b><c></c>", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Xml::NestingDepth(Bytes(c.xml)), c.depth) << Shown(Bytes(c.xml));
}

// Whatever the parser nests, the guard counts; a document of 50 000 levels in any
// spelling is refused before the parser sees it (were it not, the parser would
// overflow the stack here).
TEST(XmlNesting, RefusesDeepNestingHoweverTheTagsAreSpelled) {
    const std::string_view units[] = {
        "<\x7f>",
        "<\xff>",
        "<\xef\xbb\xbf" "a>",
        "<a x=\v\"/>\">",
        "<a x=\f\"/>\">",
        "<a x=\v'/>'>",
        "<a\vx=\"/>\"\f>",
        "<a x=\"\xc3\"/>\">",
        "<a x='\xe2'/>'>",
        "<a x=\"&#x\"/>x41;\">",
        "<a x=\"&#\"/>#65;\">",
        "<a><!--></a>-->",
        "<a><?x</a>?>",
    };
    for (const std::string_view unit : units) {
        const QByteArray deep = Bytes(unit).repeated(50000);
        EXPECT_GT(Xml::NestingDepth(deep), Xml::MaxDepth) << Shown(Bytes(unit));
        TiXmlDocument document;
        QString why;
        EXPECT_FALSE(Xml::Parse(document, deep, Xml::MaxDepth, &why)) << Shown(Bytes(unit));
        EXPECT_EQ(why, QStringLiteral("elements nested deeper than 64 levels")) << Shown(Bytes(unit));
    }
}

// Well-formed files of every kind of markup still load.
TEST(XmlNesting, AcceptsShallowDocumentsOfEveryConstruct) {
    const std::string_view documents[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<script loop=\"1\">\r\n"
        "    <item type=\"3\" text=\"a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#60;&#x3E;\"/>\r\n</script>\r\n",
        "\xef\xbb\xbf<config><data/></config>",
        "<!DOCTYPE config><config><!-- <not> <an> <element> --><ui/></config>",
        "<a><![CDATA[<b><c> ]] ]> &amp;]]></a>",
        "<a><?process <b> ?><b>text</b></a>",
        "<language_pack><t id='1' text='Gr\xc3\xb6\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x8e\xac'>\xc3\xa9t\xc3\xa9</t></language_pack>",
        "<a x='say \"/>\"' y=\"it's > this\"><b/></a>",
        "<a\vx='1'\fy=\"2\"\t/>",
        "<state><var id=\"v\" value=\"-3\"/><data id=\"t\" value=\"\"/></state>",
        "<\x7f\xc3\xa9><_x/></\x7f\xc3\xa9>",
    };
    for (const std::string_view text : documents) {
        TiXmlDocument document;
        QString why;
        EXPECT_TRUE(Xml::Parse(document, Bytes(text), Xml::MaxDepth, &why)) << Shown(Bytes(text)) << ": " << why.toStdString();
    }
    // The limit itself: MaxDepth levels load, one more does not.
    for (const int levels : {Xml::MaxDepth, Xml::MaxDepth + 1}) {
        const QByteArray nested = QByteArray("<a x='>'>").repeated(levels) + QByteArray("</a>").repeated(levels);
        TiXmlDocument document;
        EXPECT_EQ(Xml::Parse(document, nested), levels <= Xml::MaxDepth) << levels;
    }
}

// Random markup built from the bytes the guard and the parser could read differently:
// tags with names, separators and values drawn from them, end tags, text, comments,
// CDATA, declarations and loose pieces.
class MarkupGenerator {
public:
    QByteArray Document() {
        QByteArray xml = Pick(2) ? QByteArray("<r>") : QByteArray();
        for (int segment = 1 + Pick(3); segment > 0; --segment) {
            std::string unit;
            for (int n = 1 + Pick(4); n > 0; --n) unit += Token();
            xml += QByteArray(unit.data(), qsizetype(unit.size())).repeated(1 + Pick(120));
        }
        return xml;
    }

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    template <size_t N>
    const std::string& Any(const std::string (&list)[N]) { return list[Pick(int(N))]; }
    std::string Some(int most) {
        std::string text;
        for (int n = Pick(most + 1); n > 0; --n) text += Any(pieces_);
        return text;
    }
    std::string Space() { return Pick(3) ? Any(spaces_) : std::string(); }
    std::string Value() {
        switch (Pick(4)) {
            case 0: return Any(bare_);
            case 1: return "\"" + Some(3) + (Pick(8) ? "\"" : "");
            default: return "'" + Some(3) + (Pick(8) ? "'" : "");
        }
    }
    std::string Token() {
        switch (Pick(8)) {
            case 0:
            case 1:
            case 2: {
                std::string tag = "<" + Any(names_);
                for (int n = Pick(3); n > 0; --n) tag += Any(spaces_) + "x" + std::to_string(n) + Space() + "=" + Space() + Value();
                return tag + Space() + Any(ends_);
            }
            case 3: return "</" + Any(names_) + Space() + ">";
            case 4: return Some(3);
            case 5: return Any(others_) + Some(2) + Any(closers_);
            default: return Any(pieces_);
        }
    }

    std::mt19937 random_{20240611};
    const std::string pieces_[45] = {
        "<", ">", "/", "/>", "</", "a", "_", "x", "=", "\"", "'", " ", "\t", "\v", "\f", "\r", "\n",
        std::string(1, '\0'), "\x7f", "\x80", "\xbf", "\xc3", "\xe2", "\xf0", "\xef\xbb\xbf", "&", "&amp;", "&#x",
        "&#", ";", "x41;", "#65;", "<!--", "-->", "<![CDATA[", "]]>", "<!", "<?xml ", "<?", "?>", "version=",
        "<a>", "</a>", "<\x7f", "<\xc3\xa9",
    };
    const std::string names_[7] = {"a", "\x7f", "\xff", "_", "\xef\xbb\xbf" "b", "a:b-c.d", "\xc3\xa9"};
    const std::string spaces_[8] = {" ", "\t", "\v", "\f", "\r", "\n", "\xef\xbb\xbf", "\x85"};
    const std::string bare_[4] = {"y", "", "/", "y\""};
    const std::string ends_[5] = {">", "/>", ">", "/ >", "/x>"};
    const std::string others_[7] = {"<!--", "<!-->", "<![CDATA[", "<?pi ", "<?xml version=", "<!DOCTYPE r ", "<?"};
    const std::string closers_[4] = {"-->", "]]>", "?>", ">"};
};

// Over many generated documents: the parser never nests deeper than the count (plus
// the innermost element, counted only when it holds content), and on a document it
// reads without complaint the count is not deeper either.
TEST(XmlNesting, NeverCountsShallowerThanTheParserNests) {
    MarkupGenerator generator;
    int opened = 0, failures = 0;
    for (int trial = 0; trial < 6000 && failures < 5; ++trial) {
        const QByteArray xml = generator.Document();
        const int counted = Xml::NestingDepth(xml);
        // The parser's own reading: it can step past the final NUL inside a
        // multi-byte character, so it gets a few more NULs to land on.
        const QByteArray padded = xml + QByteArray(4, '\0');
        TiXmlDocument document;
        document.Parse(padded.constData(), nullptr, TIXML_ENCODING_UTF8);
        const int nested = TreeDepth(document);
        opened = std::max(opened, nested);
        const bool fine = nested <= counted + 1 && (document.Error() || counted <= nested);
        EXPECT_TRUE(fine) << "counted " << counted << ", parser nested " << nested << ": " << Shown(xml);
        failures += !fine;
    }
    // The generator must reach deep nesting, or the property says little.
    EXPECT_GT(opened, 100);
}

TEST(XmlNesting, ParseRefusesDeepDocumentsAndParserErrors) {
    const QByteArray shallow = "<r>" + QByteArray("<a>").repeated(10) + QByteArray("</a>").repeated(10) + "</r>";
    TiXmlDocument ok;
    EXPECT_TRUE(Xml::Parse(ok, shallow));
    EXPECT_FALSE(Xml::Parse(ok, shallow, 10));  // 11 levels
    for (const QByteArray& deep :
         {QByteArray("<a>").repeated(200000), QByteArray("<a>/>").repeated(200000) + QByteArray("</a>").repeated(200000),
          QByteArray("<a v=\"/>\">").repeated(200000)}) {
        TiXmlDocument document;
        EXPECT_FALSE(Xml::Parse(document, deep));
    }
    TiXmlDocument broken;
    EXPECT_FALSE(Xml::Parse(broken, "<a><b></a>"));
}

TEST(XmlLeadingInteger, ReadsLikeAtoiAndSaturates) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"0", 0},           {"7", 7},           {"-7", -7},         {"+7", 7},
        {"  \t\r\n12", 12}, {"12abc", 12},      {"12 34", 12},      {"1.9", 1},
        {"0x10", 0},        {"010", 10},        {"", 0},            {"abc", 0},
        {"-", 0},           {"+-3", 0},         {"- 3", 0},         {"yes", 0},
        {"2147483647", 2147483647},             {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},       {"-2147483649", -2147483647 - 1},
        {"99999999999999999999999", 2147483647}, {"\xc2\xa0" "5", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Xml::LeadingInteger(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(Xml::LeadingInteger(nullptr), 0);
}

// Colours: strtoul with base 16 into a 32-bit word.
TEST(XmlLeadingHex, ReadsLikeStrtoulBase16) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"FF0000", 0xFF0000u}, {"0000FF", 0xFFu},   {"0x0000ff", 0xFFu}, {"0X10", 0x10u},
        {" \t c0c0c0", 0xC0C0C0u}, {"12zz", 0x12u}, {"", 0},            {"zz", 0},
        {"0x", 0},             {"-1", 0xFFFFFFFFu}, {"+a", 0xAu},        {"FFFFFFFF", 0xFFFFFFFFu},
        {"100000000", 0xFFFFFFFFu}, {"FFFFFFFFFFFFFFFFFFFF", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(Xml::LeadingHex(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(Xml::LeadingHex(nullptr), 0u);
}

}  // namespace

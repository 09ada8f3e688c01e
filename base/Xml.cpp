#include "base/Xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Xml {

namespace {

// The encoding the parser is told; the scan reads with the same one, as it changes
// how many bytes a character takes.
constexpr TiXmlEncoding Encoding = TIXML_ENCODING_UTF8;

// The parser's own readers for white space, names, values and text. They are
// protected members of its base; this subclass only makes them reachable, so the
// scan below cannot disagree with the parser on where a name, a value or a piece of
// text ends: which bytes are white space (the C library's isspace, so \v and \f, plus
// byte-order marks), which bytes start a name (0x7F and every byte above count as
// letters), how far a multi-byte character or an entity reaches (past a quote, a
// "<" or a NUL).
class Reader : public TiXmlBase {
public:
    using TiXmlBase::IsAlpha;
    using TiXmlBase::IsWhiteSpace;
    using TiXmlBase::ReadName;
    using TiXmlBase::ReadText;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

// The parser's readers step over as many bytes as a UTF-8 lead byte announces, even
// when one of them is the terminating NUL; three more NULs give such a step somewhere
// to land inside the buffer.
QByteArray Terminated(const QByteArray& xml) {
    QByteArray padded = xml;
    padded.append(3, '\0');
    return padded;
}

// Null at the end of the text: every caller in the parser treats the end as the end
// of the document, whether its skip returns null or a pointer to the NUL.
const char* SkipSpace(const char* p) {
    p = Reader::SkipWhiteSpace(p, Encoding);
    return p && *p ? p : nullptr;
}

bool At(const char* p, const char* text, bool ignoreCase = false) {
    return p && *p && Reader::StringEqual(p, text, ignoreCase, Encoding);
}

// Each reader below takes the position the parser would be at and gives the one it
// would move on from, or null where the parser gives up on the whole document.

// name = value, the value in either quote or bare up to white space, "/" or ">".
const char* PastAttribute(const char* p) {
    TIXML_STRING text;
    p = SkipSpace(p);
    if (!p) return nullptr;
    p = Reader::ReadName(p, &text, Encoding);
    if (!p || !*p) return nullptr;
    p = SkipSpace(p);
    if (!p || *p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (!p) return nullptr;
    if (*p == '"' || *p == '\'') {
        const char quote[] = {*p, '\0'};
        return Reader::ReadText(p + 1, &text, false, quote, false, Encoding);
    }
    for (; *p && !Reader::IsWhiteSpace(*p) && *p != '/' && *p != '>'; ++p)
        if (*p == '"' || *p == '\'') return nullptr;
    return p;
}

// From "<": open tells whether the tag ended with ">" (content follows) or "/>".
const char* PastStartTag(const char* p, bool& open) {
    TIXML_STRING name;
    p = SkipSpace(p + 1);  // a byte-order mark may stand between "<" and the name
    p = p ? Reader::ReadName(p, &name, Encoding) : nullptr;
    while (p && *p) {
        p = SkipSpace(p);
        if (!p) return nullptr;
        if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
        if (*p == '>') {
            open = true;
            return p + 1;
        }
        p = PastAttribute(p);
    }
    return nullptr;
}

// Text in an element runs to the next "<" the reader stops at (a "<" inside a
// multi-byte character or an entity does not stop it).
const char* PastText(const char* p) {
    TIXML_STRING text;
    p = Reader::ReadText(p, &text, true, "<", false, Encoding);
    return p && *p ? p - 1 : nullptr;
}

const char* PastCdata(const char* p) {
    for (p += 9; *p && !Reader::StringEqual(p, "]]>", false, Encoding); ++p) {
    }
    TIXML_STRING end;
    return Reader::ReadText(p, &end, false, "]]>", false, Encoding);
}

const char* PastComment(const char* p) {
    for (p += 4; *p && !Reader::StringEqual(p, "-->", false, Encoding); ++p) {
    }
    return *p ? p + 3 : p;
}

// "<!DOCTYPE", "<?" other than "<?xml", "</" outside any element, "<" before a
// byte that cannot start a name: up to the next ">".
const char* PastUnknown(const char* p) {
    for (++p; *p && *p != '>'; ++p) {
    }
    return *p ? p + 1 : p;
}

// "<?xml" in any case: its version, encoding and standalone are read as attributes,
// anything else up to white space or ">".
const char* PastDeclaration(const char* p) {
    for (p += 5; p && *p;) {
        if (*p == '>') return p + 1;
        p = SkipSpace(p);
        if (At(p, "version", true) || At(p, "encoding", true) || At(p, "standalone", true)) {
            p = PastAttribute(p);
        } else {
            while (p && *p && *p != '>' && !Reader::IsWhiteSpace(*p)) ++p;
        }
    }
    return nullptr;
}

// The parser's walk over the document with a count where it recurses. It departs
// from the parser in one direction only: where the parser gives up (an end tag that
// names another element, an attribute given twice) the walk reads on, so it can count
// levels the parser never reaches, never miss one it does.
int CountDepth(const char* p) {
    int depth = 0, deepest = 0;
    const char* withSpace = p;  // where text begins when the parser keeps white space
    p = SkipSpace(p);
    while (p && *p) {
        if (*p != '<') {
            if (depth == 0) break;  // the parser ends the document at text outside elements
            p = PastText(TiXmlBase::IsWhiteSpaceCondensed() ? p : withSpace);
        } else if (depth > 0 && p[1] == '/') {
            // An end tag: the parser closes the innermost element when the tag names
            // it and gives up otherwise. Either way the tag runs to the first ">", as
            // neither a name nor white space holds one.
            --depth;
            p = PastUnknown(p);
        } else if (At(p, "<?xml", true)) {
            p = PastDeclaration(p);
        } else if (At(p, "<!--")) {
            p = PastComment(p);
        } else if (At(p, "<![CDATA[")) {
            p = PastCdata(p);
        } else if (At(p, "<!") || !(Reader::IsAlpha(static_cast<unsigned char>(p[1]), Encoding) || p[1] == '_')) {
            p = PastUnknown(p);
        } else {
            bool open = false;
            p = PastStartTag(p, open);
            if (open) deepest = std::max(deepest, ++depth);
        }
        withSpace = p;
        p = SkipSpace(p);
    }
    return deepest;
}

}  // namespace

int NestingDepth(const QByteArray& xml) { return CountDepth(Terminated(xml).constData()); }

bool Parse(TiXmlDocument& document, const QByteArray& xml, int maxDepth, QString* why) {
    // Both read the same bytes: up to the first NUL the parser does not step over.
    const QByteArray text = Terminated(xml);
    if (CountDepth(text.constData()) > maxDepth) {
        if (why) *why = QStringLiteral("elements nested deeper than %1 levels").arg(maxDepth);
        return false;
    }
    document.Parse(text.constData(), nullptr, Encoding);
    if (!document.Error()) return true;
    if (why)
        *why = QStringLiteral("not well-formed XML: %1 (line %2)")
                   .arg(QString::fromUtf8(document.ErrorDesc()))
                   .arg(document.ErrorRow());
    return false;
}

int32_t LeadingInteger(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    constexpr long long limit = 1LL + std::numeric_limits<int32_t>::max();
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(limit, value * 10 + (*p - '0'));
    if (negative) value = -value;
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t LeadingHex(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return 0;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(p, nullptr, 16);
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
}

}  // namespace Xml

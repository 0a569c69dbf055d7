/*
 * Reads the release service's answers. A firmware image wrapped in JSON is streamed:
 * JsonImageReader walks the whole answer byte by byte and feeds only the unescaped characters of
 * the top-level "data" string to Base64Stream, which decodes them and hands 64 KiB pieces to the
 * caller's sink. Release searches, single-release lookups and manifest blobs are parsed whole with
 * nlohmann::json. A Content-Range header is checked by hand. Failures are thrown as
 * std::runtime_error, or as nlohmann's own parse error where json::parse reads the body.
 */
#include "webservice/releaseanswers.h"

#include "logging.h"
#include "tracecontext.h"

#include <QBuffer>
#include <QIODevice>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

using nlohmann::json;

namespace releaseanswers {

namespace {

// Base64 as QByteArray::fromBase64 reads it by default, one piece at a time:
// every character outside the alphabet (padding included) is skipped and the
// bits of the others run on across pieces.
class Base64Stream
{
public:
    // The sink is held by reference, so it must outlive the stream. Reserving one piece up front
    // lets appends grow m_out to the flush size without reallocating.
    explicit Base64Stream(const ImageSink &sink)
        : m_sink(sink)
    {
        m_out.reserve(OutPiece);
    }

    void put(unsigned char c)
    {
        // Characters outside the standard alphabet return before m_bits changes, so '=', line
        // breaks and spaces leave no trace in the output.
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            return;
        // Trace of "TWFu": T=19 gives 6 bits; W=22 makes bits 1238 and count 12, emitting
        // 1238>>4=77 ('M') and keeping 6; a=26 makes 410 and emits 102 ('a'), keeping 2; u=46
        // makes 174 and emits 174 ('n'). Masking after each byte keeps at most 7 old bits in
        // m_bits, so the shift cannot overflow. Fewer than 8 bits left at the end are dropped.
        m_bits = (m_bits << 6) | unsigned(d);
        m_count += 6;
        if (m_count >= 8) {
            m_count -= 8;
            m_out.append(char(m_bits >> m_count));
            m_bits &= (1u << m_count) - 1;
            // Flushing at OutPiece bounds the memory held however large the image is.
            if (m_out.size() >= OutPiece)
                flush();
        }
    }

    void flush()
    {
        if (m_out.isEmpty())
            return;
        // m_size counts only flushed bytes, so size() is complete only after a final flush.
        m_size += m_out.size();
        m_sink(m_out.constData(), m_out.size());
        m_out.clear();
    }

    qint64 size() const { return m_size; }

private:
    static constexpr qsizetype OutPiece = 64 * 1024;
    const ImageSink &m_sink;
    QByteArray m_out;
    unsigned m_bits = 0;
    int m_count = 0;
    qint64 m_size = 0;
};

// A strict JSON reader over a device, read through a small buffer: it checks
// the whole answer and hands only the characters of the top-level "data"
// string on, unescaped, to the Base64 stream.
class JsonImageReader
{
public:
    JsonImageReader(QIODevice &in, const ImageSink &sink)
        : m_in(in)
        , m_image(sink)
    {
    }

    // Pieces reach the sink while parsing is still going on, so a throw that comes after the
    // "data" member may follow image bytes already delivered.
    qint64 read()
    {
        skipSpace();
        if (get() != '{')
            fail("expected an object");
        object(1);
        skipSpace();
        // Only JSON whitespace may follow the closing brace; anything else, even a second object,
        // is refused.
        if (peek() != End)
            fail("unexpected content after the object");
        if (!m_dataSeen)
            VAXON_THROW(std::runtime_error("Malformed firmware image response"));
        // Delivers the last partial piece, which may be shorter than 64 KiB.
        m_image.flush();
        return m_image.size();
    }

private:
    // peek returns bytes as unsigned values 0 to 255, so -1 cannot be mistaken for input.
    static constexpr int End = -1;
    // Objects and arrays recurse through value(), and the top-level object is depth 1, so this
    // limits stack use on hostile nesting.
    static constexpr int MaxDepth = 256;
    static constexpr qint64 ReadPiece = 64 * 1024;

    // m_offset is the number of bytes consumed, so the reported offset usually points just past
    // the byte that failed: "[" fails at byte 1.
    [[noreturn]] void fail(const char *what) const
    {
        VAXON_THROW(std::runtime_error("json parse_error at byte " + std::to_string(m_offset) + ": " + what));
    }

    // A new piece is read only when the current one is used up. An empty read counts as End, and a
    // later peek tries the device again.
    int peek()
    {
        if (m_pos == m_buffer.size()) {
            m_buffer = m_in.read(ReadPiece);
            m_pos = 0;
            if (m_buffer.isEmpty())
                return End;
        }
        return static_cast<unsigned char>(m_buffer.at(m_pos));
    }

    // The offset and position advance only on a real byte, so repeated reads at End keep the
    // reported offset stable.
    int get()
    {
        const int c = peek();
        if (c != End) {
            ++m_pos;
            ++m_offset;
        }
        return c;
    }

    // Only the four JSON whitespace characters are skipped.
    void skipSpace()
    {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek())
            get();
    }

    // The first character is consumed before dispatch, so literal() gets only the remaining
    // letters and number() is handed that first character.
    void value(int depth)
    {
        skipSpace();
        const int c = get();
        switch (c) {
        case '{': object(depth + 1); return;
        case '[': array(depth + 1); return;
        case '"': string(nullptr); return;
        case 't': literal("rue"); return;
        case 'f': literal("alse"); return;
        case 'n': literal("ull"); return;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                number(c);
                return;
            }
            fail(c == End ? "unexpected end" : "expected a value");
        }
    }

    // Called after the '{' is consumed. A trailing comma, as in {"a":1,}, fails because a member
    // name is then required.
    void object(int depth)
    {
        if (depth > MaxDepth)
            fail("nested too deeply");
        skipSpace();
        if (peek() == '}') {
            get();
            return;
        }
        for (;;) {
            skipSpace();
            if (get() != '"')
                fail("expected a member name");
            const bool data = string(nullptr, depth == 1) && depth == 1;
            skipSpace();
            if (get() != ':')
                fail("expected ':'");
            if (data) {
                skipSpace();
                // One image per answer: a second "data", or one that is not
                // a string, leaves it unclear which bytes are meant.
                if (m_dataSeen || get() != '"')
                    VAXON_THROW(std::runtime_error("Malformed firmware image response"));
                m_dataSeen = true;
                // The string's characters, unescaped, become the Base64 input.
                string(&m_image);
            } else {
                // A nested object or array gets depth+1 inside value().
                value(depth);
            }
            skipSpace();
            const int c = get();
            if (c == '}')
                return;
            if (c != ',')
                fail("expected ',' or '}'");
        }
    }

    // Called after the '[' is consumed. [1,] fails in value() with "expected a value".
    void array(int depth)
    {
        if (depth > MaxDepth)
            fail("nested too deeply");
        skipSpace();
        if (peek() == ']') {
            get();
            return;
        }
        for (;;) {
            value(depth);
            skipSpace();
            const int c = get();
            if (c == ']')
                return;
            if (c != ',')
                fail("expected ',' or ']'");
        }
    }

    // End is -1 and never equals a letter, so a cut-off literal fails here too.
    void literal(const char *rest)
    {
        for (; *rest; ++rest) {
            if (get() != *rest)
                fail("invalid literal");
        }
    }

    static bool isDigit(int c) { return c >= '0' && c <= '9'; }

    // At least one digit is required, so "1." and "1e" fail.
    void digits()
    {
        if (!isDigit(get()))
            fail("invalid number");
        while (isDigit(peek()))
            get();
    }

    // Numbers are checked against the JSON grammar but never converted. After a leading '0' no
    // digits are taken, so in "01" the '1' is left over and the caller fails with "expected ',' or
    // '}'". A lone "-" fails as "invalid number".
    void number(int first)
    {
        if (first == '-')
            first = get();
        if (first == End || !isDigit(first))
            fail("invalid number");
        if (first != '0') {
            while (isDigit(peek()))
                get();
        }
        if (peek() == '.') {
            get();
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            get();
            if (peek() == '+' || peek() == '-')
                get();
            digits();
        }
    }

    // Reads exactly four hex digits, either case: "00e9" gives 0xE9 = 233.
    int hexQuad()
    {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = get();
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                fail("invalid \\u escape");
            value = value * 16 + d;
        }
        return value;
    }

    // The rest of a string after its opening quote. Its characters go to
    // `into` when given; with `matchData` it tells whether the string was
    // exactly "data".
    bool string(Base64Stream *into, bool matchData = false)
    {
        static constexpr char dataName[] = "data";
        // matched counts how much of "data" has been seen, and -1 means it can no longer match.
        // "dat" ends at 3 and gives false; in "datax" the 'x' arrives when matched is 4 and sets
        // it to -1.
        int matched = matchData ? 0 : -1;
        const auto take = [&](int c) {
            if (into)
                into->put(static_cast<unsigned char>(c));
            if (matched >= 0)
                matched = (matched < 4 && c == dataName[matched]) ? matched + 1 : -1;
        };
        for (;;) {
            // Plain runs of the buffer go without a call per character.
            if (m_pos < m_buffer.size()) {
                const char *bytes = m_buffer.constData();
                const char first = bytes[m_pos];
                if (first != '"' && first != '\\' && static_cast<unsigned char>(first) >= 0x20) {
                    ++m_pos;
                    ++m_offset;
                    take(static_cast<unsigned char>(first));
                    continue;
                }
            }
            const int c = get();
            if (c == End)
                fail("unexpected end in a string");
            if (c == '"')
                return matched == 4;
            // Raw control characters must be escaped in JSON.
            if (c < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                take(c);
                continue;
            }
            const int escaped = get();
            switch (escaped) {
            case '"': case '\\': case '/': take(escaped); break;
            case 'b': take('\b'); break;
            case 'f': take('\f'); break;
            case 'n': take('\n'); break;
            case 'r': take('\r'); break;
            case 't': take('\t'); break;
            case 'u': {
                const int unit = hexQuad();
                // A surrogate pair is checked but produces nothing, since its character is outside
                // ASCII.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    fail("lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (get() != '\\' || get() != 'u')
                        fail("lone high surrogate");
                    const int low = hexQuad();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("lone high surrogate");
                    matched = -1; // never part of a name or of Base64
                    break;
                }
                // Only an ASCII character can be part of Base64 or of "data".
                if (unit < 0x80)
                    take(unit);
                else
                    matched = -1;
                break;
            }
            default:
                // Also reached when the input ends right after a backslash, since End matches no
                // case.
                fail("invalid escape");
            }
        }
    }

    // m_buffer holds the current piece from the device and m_pos the next unread byte in it, while
    // m_offset counts across all pieces.
    QIODevice &m_in;
    Base64Stream m_image;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_offset = 0;
    bool m_dataSeen = false;
};

} // namespace

qint64 decodeJsonImage(QIODevice &in, const ImageSink &sink)
{
    // The reader is built, used and dropped within the call, so it lives no longer than the sink
    // reference it holds.
    return JsonImageReader(in, sink).read();
}

QByteArray decodeImagePayload(const QByteArray &body)
{
    // Only a first byte of '{' selects the JSON route, so a body with leading whitespace is
    // returned as raw image bytes.
    if (body.startsWith('{')) {
        QByteArray bytes;
        // QBuffer takes a non-const QByteArray pointer, hence the local.
        QByteArray source = body;
        QBuffer buffer(&source);
        buffer.open(QIODevice::ReadOnly);
        decodeJsonImage(buffer, [&bytes](const char *piece, qsizetype size) { bytes.append(piece, size); });
        if (bytes.isEmpty())
            VAXON_THROW(std::runtime_error("Received empty data"));
        return bytes;
    }
    if (body.isEmpty())
        VAXON_THROW(std::runtime_error("Received empty data"));
    return body;
}

// json::parse throws on a body that is not JSON. A top-level object that has both "id" and
// "version" is taken as the single release.
std::optional<FirmwareMeta> parseNewestFirmwareMetaFromReleaseSearchResponse(
    const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    if (!document.is_object())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));
    if (document.contains("id") && document.contains("version"))
        return FirmwareMeta(document);
    const auto embedded = document.find("_embedded");
    if (embedded == document.end() || !embedded->is_object())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));
    const auto releases = embedded->find("releases");
    if (releases == embedded->end() || !releases->is_array())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));

    const json *newest = nullptr;
    std::int64_t newestId = 0;
    // Entries that are not objects, or whose "id" is not an integer, are skipped. Because the
    // comparison is strict, the first of equal ids wins: with ids 7, 12, 12 the first 12 is
    // chosen.
    for (const json &release : *releases) {
        if (!release.is_object())
            continue;
        const auto id = release.find("id");
        if (id == release.end() || !id->is_number_integer())
            continue;
        // The id as a signed 32-bit number, as the service numbers releases.
        const auto value = std::int64_t(std::int32_t(id->get<std::int64_t>()));
        if (!newest || value > newestId) {
            newest = &release;
            newestId = value;
        }
    }
    // Also reached for an empty array, or one where no entry has a usable id.
    if (!newest)
        return std::nullopt;
    // The count includes skipped entries, since it is the array's full size.
    if (releases->size() > 1)
        SPDLOG_WARN("Multiple releases matched a version lookup (count={}); selecting release id {}", releases->size(),
                    newestId);
    return FirmwareMeta(*newest);
}

std::optional<FirmwareMeta> parseBundleLookupRelease(const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    const auto embedded = document.is_object() ? document.find("_embedded") : document.end();
    // Only an object with "_embedded" and no "id" is treated as a search. Any other JSON,
    // including a non-object, goes to FirmwareMeta as it stands.
    if (document.is_object() && embedded != document.end() && !document.contains("id")) {
        const auto releases = embedded->is_object() ? embedded->find("releases") : embedded->end();
        if (embedded->is_object() && releases != embedded->end() && releases->is_array() && releases->empty())
            return std::nullopt;
        VAXON_THROW(std::runtime_error("Release lookup answered a release search, not one release"));
    }
    return FirmwareMeta(document);
}

FirmwareBundleManifest parseManifestBlobResponse(const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    const auto data = document.is_object() ? document.find("data") : document.end();
    if (!document.is_object() || data == document.end() || !data->is_string())
        VAXON_THROW(std::runtime_error("Release manifest response missing data"));
    // fromBase64 skips characters outside the alphabet, so malformed Base64 does not throw here.
    // It can only show up as an empty result or as a JSON error below.
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(data->get<std::string>()));
    if (decoded.isEmpty())
        VAXON_THROW(std::runtime_error("Decoded release manifest is empty"));
    // The decoded bytes must themselves be JSON, or json::parse throws.
    return parseReleaseManifest(json::parse(decoded.cbegin(), decoded.cend()));
}

namespace {

// A decimal count of bytes: digits only, no sign, no overflow.
std::optional<qint64> byteCount(const QByteArray &text)
{
    // At most 18 digits stays below 10^18, under qint64's maximum of about 9.22e18, so toLongLong
    // cannot overflow. Leading zeros are allowed: "007" is 7.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace

std::optional<ContentRange> parseContentRange(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return std::nullopt;
    // Skips the six characters of "bytes ".
    const QByteArray spec = text.mid(6).trimmed();
    const qsizetype slash = spec.indexOf('/');
    const qsizetype dash = spec.indexOf('-');
    // The dash must come before the slash, so a dash inside the length part is refused.
    if (slash < 0 || dash < 0 || dash > slash)
        return std::nullopt;
    const auto first = byteCount(spec.left(dash));
    // Inner spaces, as in "0 -499", make byteCount refuse the part.
    const auto last = byteCount(spec.mid(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first)
        return std::nullopt;
    ContentRange range{*first, *last, -1};
    const QByteArray complete = spec.mid(slash + 1);
    if (complete != "*") {
        const auto length = byteCount(complete);
        // The complete length must exceed the last byte index: "0-9/10" passes, "0-10/10" does
        // not.
        if (!length || *length <= *last)
            return std::nullopt;
        range.completeLength = *length;
    }
    return range;
}

} // namespace releaseanswers

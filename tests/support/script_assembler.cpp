/*
 * Assembles a text listing into event records in two passes. Parse reads the lines into Event
 * values, and Code turns the code of an if or do line into 16-bit words on the spot.
 * ScriptAssembler_Build then lays the events out in one growing buffer held by Out, where stored
 * offsets count from base. Code resolves @names while reading, so a ref line must stand before the
 * code that uses it. A line belongs to the latest event, and code to the latest pair.
 */
#include "tests/support/script_assembler.h"

#include "common/byte_order.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// The fields of a ref line. The id and unit are stored for all types, the intro for type 1, and
// the text for types 2 and 7.
struct Reference {
    std::string name;
    int16_t type = 0;
    int16_t id = 0;
    int32_t unitId = 0;
    int32_t intro = 0;
    std::string text;
};

// The flags tell a missing line from one without code. The latter still holds the end word and
// gets a script, while a missing one leaves a zero offset in the table.
struct Pair {
    std::vector<int16_t> condition; // empty: none
    std::vector<int16_t> action;
    bool hasCondition = false, hasAction = false;
};

struct Event {
    int16_t id = 0;
    uint8_t step = 0;
    int16_t variables[5] = {};
    std::vector<Reference> refs;
    std::vector<Pair> pairs;
};

[[noreturn]] void Fail(const std::string& what, const std::string& line)
{
    throw std::runtime_error("script listing: " + what + " in \"" + line + "\"");
}

// Base 0 lets the listing use hex, so 0x1F is 31, but a leading zero means octal: 010 is 8. The
// whole text must be a number: "12x" stops after 2 of its 3 characters and fails. Empty text fails
// too, which is how Parse notices missing values.
int32_t Number(const std::string& text, const std::string& line)
{
    try {
        size_t used = 0;
        const long value = std::stol(text, &used, 0);
        if (used != text.size())
            Fail("bad number " + text, line);
        return static_cast<int32_t>(value);
    } catch (const std::logic_error&) {
        // Takes in both of stol's exceptions, no number and out of range. The runtime_error that
        // Fail throws inside the try is not a logic_error and passes by.
        Fail("bad number " + text, line);
    }
}

// "name(a,b)" -> a, b.
std::vector<int32_t> Arguments(const std::string& token, const std::string& line)
{
    std::vector<int32_t> values;
    const size_t open = token.find('(');
    if (open == std::string::npos)
        return values;
    // Tokens are split at blanks before they get here, so "(1, 2)" arrives cut in two and its
    // first half fails on this check.
    if (token.back() != ')')
        Fail("unclosed arguments", line);
    // Leaves out both brackets: for "ref(3)", open is 3 and the size 6, so 6 - 3 - 2 = 1 character
    // is taken.
    std::stringstream inner(token.substr(open + 1, token.size() - open - 2));
    for (std::string part; std::getline(inner, part, ',');)
        values.push_back(Number(part, line));
    return values;
}

// ScriptAssembler_Build compares these numbers when it chooses what to store, so the two must
// change together.
int16_t RefType(const std::string& type, const std::string& line)
{
    static const std::map<std::string, int16_t> types = {{"instance", 1}, {"name", 2},    {"event", 3}, {"section", 4},
                                                         {"unit", 5},     {"signals", 6}, {"group", 7}};
    const auto found = types.find(type);
    if (found == types.end())
        Fail("unknown reference type " + type, line);
    return found->second;
}

// Turns the rest of an if or do line into code words. With lever as reference 0, "@lever.43 0 !=
// ;" becomes 1 0, 2 43, 12 0, 23, 5 and the closing 7.
std::vector<int16_t> Code(std::istringstream& tokens, const Event& event, const std::string& line)
{
    static const std::map<std::string, int16_t> plain = {
        {"=", 3},   {"==", 4},  {";", 5},     {"+", 13},      {"-", 14},      {"*", 15},  {"/", 16},
        {"++", 17}, {"--", 18}, {">", 19},    {">=", 20},     {"<", 21},      {"<=", 22}, {"!=", 23},
        {"%", 24},  {"&", 32},  {"game", 28}, {"player", 29}, {"finish", 31}, {"end", 7},
    };
    std::vector<int16_t> words;
    auto attributes = [&](const std::string& rest) {
        // ".43.5(1,2)": each attribute with its arguments.
        size_t at = 0;
        while (at < rest.size()) {
            if (rest[at] != '.')
                Fail("expected an attribute in " + rest, line);
            size_t next = rest.find('.', at + 1);
            const size_t open = rest.find('(', at + 1);
            // A bracket before the next dot means arguments, so the attribute ends after the
            // closing bracket. In ".43.5(1,2)" the first round takes "43" up to index 3, the
            // second "5(1,2)" up to index 10, giving 2 43 2 5 1 2.
            if (open != std::string::npos && open < next)
                next = rest.find(')', open) + 1;
            const std::string one = rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            words.push_back(2);
            words.push_back(static_cast<int16_t>(Number(one.substr(0, one.find('(')), line)));
            // The arguments follow as bare words without a count, so the words alone don't show
            // where they end.
            for (int32_t arg : Arguments(one, line))
                words.push_back(static_cast<int16_t>(arg));
            at = next == std::string::npos ? rest.size() : next;
        }
    };
    for (std::string token; tokens >> token;) {
        // The whole token is looked up first, which keeps "-" and "--" operators while "-5" falls
        // through to the numbers.
        if (const auto found = plain.find(token); found != plain.end()) {
            words.push_back(found->second);
            continue;
        }
        // The search starts at 1 so that a token's leading dot is not taken for the split between
        // head and attributes.
        const size_t dot = token.find('.', 1);
        const std::string head = token.substr(0, dot);
        const std::string rest = dot == std::string::npos ? "" : token.substr(dot);
        if (head[0] == '@') {
            int32_t index = -1;
            // The loop runs to the end, so when two references share a name the later one wins.
            for (size_t r = 0; r < event.refs.size(); ++r)
                if (event.refs[r].name == head.substr(1))
                    index = int32_t(r);
            if (index < 0)
                Fail("unknown reference " + head, line);
            words.push_back(1);
            words.push_back(static_cast<int16_t>(index));
        } else if (head.rfind("ref(", 0) == 0) {
            words.push_back(1);
            words.push_back(static_cast<int16_t>(Arguments(head, line).at(0)));
        } else if (head.rfind("matches(", 0) == 0) {
            words.push_back(30);
            words.push_back(static_cast<int16_t>(Arguments(head, line).at(0)));
        } else if (head.rfind("word(", 0) == 0) {
            words.push_back(static_cast<int16_t>(Arguments(head, line).at(0)));
        } else if (head == "game" || head == "player") {
            // Reached when attributes follow, as in "game.49(30)", which gives 28 2 49 30. The
            // bare words were found in the table above.
            words.push_back(head == "game" ? 28 : 29);
        } else if (!head.empty() && head[0] != '.') {
            words.push_back(12);
            // Numbers are cut to 16 bits, so 65535 is stored as -1.
            words.push_back(static_cast<int16_t>(Number(head, line)));
        }
        // A token starting with a dot is passed whole, because the split put its first attribute
        // in head: ".43.5" has head ".43" and rest ".5".
        if (head[0] == '.')
            attributes(token);
        else
            attributes(rest);
    }
    words.push_back(7);
    return words;
}

std::vector<Event> Parse(const std::string& listing)
{
    std::vector<Event> events;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // The cut comes before any parsing, so a '#' inside quoted text starts a comment as well.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream tokens(line);
        std::string keyword;
        if (!(tokens >> keyword))
            continue;
        if (keyword == "event") {
            std::string id;
            tokens >> id;
            events.emplace_back().id = static_cast<int16_t>(Number(id, line));
            continue;
        }
        if (events.empty())
            Fail("a line before the first event", line);
        // This reference holds for the current line only, since adding an event may move the
        // vector's contents.
        Event& event = events.back();
        if (keyword == "vars") {
            // Fewer than five values fail on the empty text, and further ones are ignored.
            for (int16_t& value : event.variables) {
                std::string text;
                tokens >> text;
                value = static_cast<int16_t>(Number(text, line));
            }
        } else if (keyword == "step") {
            std::string text;
            tokens >> text;
            event.step = static_cast<uint8_t>(Number(text, line));
        } else if (keyword == "ref") {
            Reference ref;
            std::string type;
            tokens >> ref.name >> type;
            ref.type = RefType(type, line);
            for (std::string field; tokens >> field;) {
                if (field[0] == '"') {
                    // Drops the first and last character as the quotes. The text can't contain
                    // blanks, because >> ends the field at one.
                    ref.text = field.substr(1, field.size() - 2);
                } else if (field == "unit=?") {
                    // Stored as the character's code, 63, so unit=63 gives the same bytes. It is
                    // tested before "unit=", whose Number would reject the question mark.
                    ref.unitId = '?';
                } else if (field.rfind("unit=", 0) == 0) {
                    ref.unitId = Number(field.substr(5), line);
                } else if (field.rfind("id=", 0) == 0) {
                    ref.id = static_cast<int16_t>(Number(field.substr(3), line));
                } else if (field.rfind("intro=", 0) == 0) {
                    ref.intro = Number(field.substr(6), line);
                } else {
                    Fail("unknown field " + field, line);
                }
            }
            event.refs.push_back(ref);
        } else if (keyword == "pair") {
            event.pairs.emplace_back();
        } else if (keyword == "if" || keyword == "do") {
            if (event.pairs.empty())
                Fail("code before its pair", line);
            // A second if or do in the same pair replaces the first.
            Pair& pair = event.pairs.back();
            (keyword == "if" ? pair.condition : pair.action) = Code(tokens, event, line);
            (keyword == "if" ? pair.hasCondition : pair.hasAction) = true;
        } else {
            Fail("unknown keyword " + keyword, line);
        }
    }
    return events;
}

// Hands out offsets rather than pointers, because Take may move the buffer when it grows. A
// pointer got through Bytes() is good until the next Take.
class Out {
public:
    explicit Out(uint32_t base) : base_(base) {}
    // Reserves size bytes (4-byte aligned); returns their offset in the blob.
    uint32_t Take(uint32_t size)
    {
        const uint32_t at = uint32_t(bytes_.size());
        // Rounds up to a multiple of 4, so 5 bytes take 8. New bytes are zero, and the builder
        // relies on that for absent offsets, padding and string ends.
        bytes_.resize(at + ((size + 3) & ~3u), 0);
        return at;
    }
    void Put32(uint32_t at, uint32_t value) { ByteOrder_WriteLe32(bytes_, at, value); }
    // Keeps the low 16 bits, so -1 is stored as 0xFFFF.
    void Put16(uint32_t at, int32_t value) { ByteOrder_WriteLe16(bytes_, at, static_cast<uint16_t>(value)); }
    // The stored offset of blob offset at.
    uint32_t Offset(uint32_t at) const { return base_ + at; }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    uint32_t base_;
    std::vector<uint8_t> bytes_;
};

// Writes an 8-byte header, whose second word leads to the code, and then the code itself. With
// base 0 and a header at 100, the code starts at 108 and 104 holds 108. The result already
// includes base, so callers store it as it is.
uint32_t PutScript(Out& out, const std::vector<int16_t>& code)
{
    const uint32_t script = out.Take(8);
    const uint32_t words = out.Take(uint32_t(code.size()) * 2);
    for (size_t w = 0; w < code.size(); ++w)
        out.Put16(words + uint32_t(2 * w), code[w]);
    out.Put32(script + 4, out.Offset(words));
    return out.Offset(script);
}

} // namespace

AssembledEvents ScriptAssembler_Build(const std::string& listing, uint32_t base)
{
    const std::vector<Event> events = Parse(listing);
    Out out(base);
    // The count and then one offset per event, so two events take 12 bytes. The offsets are filled
    // in as the records are placed.
    const uint32_t list = out.Take(4 + 4 * uint32_t(events.size()));
    out.Put32(list, uint32_t(events.size()));
    for (size_t e = 0; e < events.size(); ++e) {
        const Event& event = events[e];
        // The record keeps the pair count in a single byte.
        if (event.pairs.size() > 255)
            throw std::runtime_error("script listing: more than 255 pairs");
        // The record holds the id at 0, the reference count at 2, the pair count at 4, the step at
        // 5, the variables from 6 to 15, and the offsets of the references, conditions and actions
        // at 16, 20 and 24.
        const uint32_t record = out.Take(28);
        out.Put32(list + 4 + 4 * uint32_t(e), out.Offset(record));
        out.Put16(record, event.id);
        out.Put16(record + 2, int16_t(event.refs.size()));
        out.Bytes()[record + 4] = uint8_t(event.pairs.size());
        out.Bytes()[record + 5] = event.step;
        for (int v = 0; v < 5; ++v)
            out.Put16(record + 6 + 2 * uint32_t(v), event.variables[v]);
        if (!event.refs.empty()) {
            const uint32_t table = out.Take(4 * uint32_t(event.refs.size()));
            out.Put32(record + 16, out.Offset(table));
            for (size_t r = 0; r < event.refs.size(); ++r) {
                const Reference& ref = event.refs[r];
                // The bytes from 8 on depend on the type: an intro number, a group name in place,
                // or the offset of a name stored elsewhere.
                const uint32_t at = out.Take(24);
                out.Put32(table + 4 * uint32_t(r), out.Offset(at));
                out.Put16(at, ref.type);
                out.Put16(at + 2, ref.id);
                out.Put32(at + 4, uint32_t(ref.unitId));
                if (ref.type == 1)
                    out.Put32(at + 8, uint32_t(ref.intro));
                if (ref.type == 7) {
                    // The name has 12 bytes with its closing zero, so 11 characters are the most
                    // that fit.
                    if (ref.text.size() >= 12)
                        throw std::runtime_error("script listing: group name " + ref.text + " is too long");
                    ref.text.copy(reinterpret_cast<char*>(out.Bytes().data() + at + 8), ref.text.size());
                }
                if (ref.type == 2) {
                    // The extra byte is the closing zero: copy writes none, and Take has already
                    // cleared it.
                    const uint32_t name = out.Take(uint32_t(ref.text.size()) + 1);
                    ref.text.copy(reinterpret_cast<char*>(out.Bytes().data() + name), ref.text.size());
                    out.Put32(at + 8, out.Offset(name));
                }
            }
        }
        if (event.pairs.empty())
            continue;
        // Two tables run side by side, and entry p of both belongs to pair p.
        const uint32_t conditions = out.Take(4 * uint32_t(event.pairs.size()));
        const uint32_t actions = out.Take(4 * uint32_t(event.pairs.size()));
        out.Put32(record + 20, out.Offset(conditions));
        out.Put32(record + 24, out.Offset(actions));
        for (size_t p = 0; p < event.pairs.size(); ++p) {
            const Pair& pair = event.pairs[p];
            if (pair.hasCondition)
                out.Put32(conditions + 4 * uint32_t(p), PutScript(out, pair.condition));
            if (pair.hasAction)
                out.Put32(actions + 4 * uint32_t(p), PutScript(out, pair.action));
        }
    }
    AssembledEvents assembled;
    assembled.bytes = std::move(out.Bytes());
    // Counts from the start of bytes, without base, unlike the offsets stored inside.
    assembled.listOffset = list;
    return assembled;
}

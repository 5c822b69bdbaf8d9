// Runs our profile routines on commands read from stdin, printing one result
// line per command in the format of the Wine-based reference tool, so that its
// recorded case files can be replayed against this implementation.
//
//   get SEC KEY SIZE FILE        getd SEC KEY DEF SIZE FILE
//   put SEC KEY VALUE FILE       del SEC KEY FILE
//   write FILE BYTES             cat FILE            fill XX
//
// Tokens are separated by blanks; %XX is a byte, a whole token %N a null
// pointer and %E the empty text. Every line is echoed as "> line" first.

#include "platform/profile_routines.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Spare bytes that get() allocates behind the size it passes on. A write of up to 16 bytes past
// the stated end still lands in memory the buffer owns, where it can be reported as guard=CHANGED.
constexpr size_t guardSize = 16;
// Set by the fill command and kept for every later get. A byte equal to it counts as unwritten, so
// replaying a case with a second fill value tells a written byte from a leftover one.
unsigned char fillByte = 0xEE;

// Keeps a null pointer apart from an empty text: c_str() gives nullptr for %N and "" for %E. The
// pointer lasts only as long as the token does.
struct Token {
    std::string text;
    bool null = false;
    const char *c_str() const { return null ? nullptr : text.c_str(); }
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The markers count only as whole tokens: %E alone is the empty text, %E9 is the byte E9, and a%N
// is malformed because N is no hex digit. Malformed input gives nullopt, never a partly decoded
// token.
std::optional<Token> unescape(const std::string &raw)
{
    Token token;
    if (raw == "%N") {
        token.null = true;
        return token;
    }
    if (raw == "%E")
        return token;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            token.text += raw[i];
            continue;
        }
        // A % too close to the end gets -1 for the digit it lacks, so the index never runs past
        // the text. For %41 the digits are 4 and 1, giving 4 * 16 + 1 = 65, the letter A.
        const int high = i + 1 < raw.size() ? hexValue(raw[i + 1]) : -1;
        const int low = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        token.text += char(high * 16 + low);
        // Skips the two digits; the loop's own step skips the %.
        i += 2;
    }
    return token;
}

// Blanks, %, control bytes and everything above 0x7E become %XX, so a result field never contains
// a blank and unescape() can read it back. "a b" comes out as a%20b.
std::string escaped(const unsigned char *bytes, size_t count)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        if (c >= 0x21 && c <= 0x7E && c != '%') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A run of blanks yields no empty word, which is why an empty argument has to be spelled %E.
std::vector<std::string> splitBlanks(const std::string &line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks leave start at the end of the line, and no word is added for them.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

void get(const Token &section, const Token &key, const char *defaultValue, unsigned long size,
         const Token &file)
{
    std::vector<unsigned char> buffer(size + guardSize, fillByte);
    const unsigned long ret =
        getPrivateProfileString(section.c_str(), key.c_str(), defaultValue,
                                reinterpret_cast<char *>(buffer.data()), size, file.c_str());
    // Bounded by size as well as by the null byte, so a result without a terminator does not run
    // on into the guard.
    size_t text = 0;
    while (text < size && buffer[text])
        ++text;
    // Walks back over trailing fill bytes. With size 8 and only "ab" plus its null byte written,
    // last stops at 3 and untouched is 5.
    size_t last = size;
    while (last > 0 && buffer[last - 1] == fillByte)
        --last;
    bool guardOk = true;
    for (size_t i = size; i < size + guardSize; ++i)
        guardOk = guardOk && buffer[i] == fillByte;
    std::cout << "ret=" << ret << " err=0 str=" << escaped(buffer.data(), text)
              << " buf=" << escaped(buffer.data(), last) << " untouched=" << size - last
              << " guard=" << (guardOk ? "ok" : "CHANGED") << '\n';
}

void cat(const Token &file)
{
    std::ifstream in(file.text, std::ios::binary);
    if (!in) {
        std::cout << "len=-1 err=2\n";
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << "len=" << bytes.size()
              << " bytes=" << escaped(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size())
              << '\n';
}

void writeFile(const Token &file, const Token &bytes)
{
    std::ofstream out(file.text, std::ios::binary | std::ios::trunc);
    out.write(bytes.text.data(), std::streamsize(bytes.text.size()));
    std::cout << "ok=" << (out.good() ? 1 : 0) << " err=0\n";
}

// Runs one command; false when its name or arguments are not understood.
bool run(const std::string &name, const std::vector<Token> &args)
{
    // stoul throws when the text does not start with a number; main() turns that into the bad
    // arguments line.
    const auto sizeOf = [](const Token &t) { return std::stoul(t.text); };
    if (name == "get" && args.size() == 4) {
        get(args[0], args[1], "", sizeOf(args[2]), args[3]);
    } else if (name == "getd" && args.size() == 5) {
        get(args[0], args[1], args[2].c_str(), sizeOf(args[3]), args[4]);
    } else if ((name == "put" && args.size() == 4) || (name == "del" && args.size() == 3)) {
        // Deleting a key is a write with a null value, so both commands share this call. The file
        // is the last argument in either form, index 3 for put and 2 for del, hence args.back().
        const char *value = name == "put" ? args[2].c_str() : nullptr;
        const bool ok =
            writePrivateProfileString(args[0].c_str(), args[1].c_str(), value, args.back().c_str());
        std::cout << "ret=" << (ok ? 1 : 0) << " err=0\n";
    } else if (name == "write" && args.size() == 2) {
        writeFile(args[0], args[1]);
    } else if (name == "cat" && args.size() == 1) {
        cat(args[0]);
    } else if (name == "fill" && args.size() == 1 && args[0].text.size() == 2) {
        fillByte = static_cast<unsigned char>(std::stoul(args[0].text, nullptr, 16));
        std::cout << "ok=1\n";
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        // Command files with CR LF line ends would otherwise carry the CR into the last argument,
        // usually the file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::cout << "> " << line << '\n';
        const std::vector<std::string> words = splitBlanks(line);
        // Blank lines and # lines are echoed but get no result line. splitBlanks() returns no
        // empty words, so words[0][0] exists.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::vector<Token> args;
        bool bad = false;
        for (size_t i = 1; i < words.size(); ++i) {
            // fill's argument is plain hex, not an escaped token
            const auto token =
                words[0] == "fill" ? std::optional<Token>(Token{words[i]}) : unescape(words[i]);
            // A malformed token is replaced by an empty one and parsing goes on; the command is
            // not run, because bad is tested before run() is called.
            bad = bad || !token;
            args.push_back(token.value_or(Token{}));
        }
        try {
            if (bad || !run(words[0], args))
                std::cout << "error: bad arguments\n";
        } catch (const std::exception &) {
            std::cout << "error: bad arguments\n";
        }
        // Flushed per command, so a program driving this one through pipes can read each result
        // before it sends the next line.
        std::cout.flush();
    }
    return 0;
}

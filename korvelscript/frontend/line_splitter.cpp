// Cuts a source text into statements. A statement ends with its line or at a ";", unless a bracket or a
// string is open; the pieces of one that spans lines are joined by single spaces.
#include "korvelscript/frontend/bracket_depth.h"
#include "korvelscript/frontend/parsed_line.h"
#include "korvelscript/korvelscript.h"
#include "runtime/support/ascii.h"

#include <algorithm>
#include <utility>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

kv::string_view trimBlanks(kv::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (begin < end && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

struct SourceStatement {
    kv::string text;
    uint32_t sourceLine = 0;
    kv::vector<kv::string> tokens;
};

class StatementSplitter {
public:
    kv::vector<SourceStatement> split(kv::string_view source) {
        if (!source.empty()) {
            statements.reserve(static_cast<size_t>(std::count(source.begin(), source.end(), '\n')) + 1);
        }
        for (size_t begin = 0; begin < source.size(); ++lineNumber) {
            const size_t end = std::min(source.find('\n', begin), source.size());
            scanLine(source.substr(begin, end - begin));
            begin = end + 1;
        }
        endStatement();
        return std::move(statements);
    }

private:
    void scanLine(kv::string_view line) {
        size_t pieceStart = 0;
        size_t i = 0;
        for (; i < line.size(); ++i) {
            if (inString()) {
                scanStringByte(line[i]);
            } else if (startsComment(line, i)) {
                break;
            } else if (line[i] == ';' && depth.allClosed()) {
                appendPiece(line.substr(pieceStart, i - pieceStart));
                endStatement();
                pieceStart = i + 1;
            } else if (isQuote(line[i])) {
                openQuote = line[i];
            } else if (!kv::isalnum(line[i]) && !isBlank(line[i])) {
                depth.count(classifySymbol(line.substr(i, 1)));
            }
        }
        if (i == 0 && pending.empty()) {
            statements.emplace_back().sourceLine = lineNumber;
            return;
        }
        appendPiece(line.substr(pieceStart, i - pieceStart));
        if (depth.allClosed() && !inString()) {
            endStatement();
        }
    }

    bool inString() const { return openQuote != 0; }

    void scanStringByte(char c) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == openQuote) {
            openQuote = 0;
        }
    }

    void appendPiece(kv::string_view piece) {
        piece = trimBlanks(piece);
        if (piece.empty()) {
            return;
        }
        if (pending.empty()) {
            pendingLineNumber = lineNumber;
        } else {
            pending.push_back(' ');
        }
        pending.append(piece);
    }

    void endStatement() {
        if (pending.empty()) {
            return;
        }
        SourceStatement& statement = statements.emplace_back();
        statement.text = std::exchange(pending, kv::string());
        statement.sourceLine = pendingLineNumber;
    }

    kv::vector<SourceStatement> statements;
    uint32_t lineNumber = 0;
    kv::string pending;
    uint32_t pendingLineNumber = 0;
    BracketDepth depth;
    char openQuote = 0;
    bool escaped = false;
};

// A prepared line is large, so a text that the compiler is sure to refuse for its depth is refused here,
// before it has filled the memory with them.
void tokeniseAll(KorvelScript& script, kv::vector<SourceStatement>& statements) {
    int openBlocks = 0;
    for (SourceStatement& statement : statements) {
        if (statement.text.empty()) {
            continue;
        }
        statement.tokens = script.tokenise(statement.text);
        const ParsedLineKind kind = classifyLine(statement.tokens);
        if (kind == ParsedLineKind::End || kind == ParsedLineKind::Until) {
            openBlocks = std::max(openBlocks - 1, 0);
        } else if (isOpeningLine(kind) && ++openBlocks > kMaxSourceNesting) {
            throwBlocksTooDeep();
        }
    }
}

} // namespace

kv::vector<ParsedScriptLine> KorvelScript::parseLines(const kv::string& source) {
    kv::vector<SourceStatement> statements = StatementSplitter().split(source);
    tokeniseAll(*this, statements);
    kv::vector<ParsedScriptLine> lines;
    lines.reserve(statements.size());
    for (SourceStatement& statement : statements) {
        ParsedScriptLine& line = lines.emplace_back();
        line.text = std::move(statement.text);
        line.sourceLine = statement.sourceLine;
        line.tokens = std::move(statement.tokens);
        line.analyses = analyseTokens(line.tokens);
    }
    prepareParsedLines(lines);
    return lines;
}

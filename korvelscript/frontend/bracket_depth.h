// Counts the brackets that are open, each of the three kinds on its own. A closer too many is passed over:
// finding where a statement or an expression ends must not fail, and the evaluators report it later.
#pragma once

#include "korvelscript/frontend/token.h"

#include <cstddef>

class BracketDepth {
public:
    void count(TokenKind kind) {
        switch (kind) {
        case TokenKind::LeftParen:
            ++parens;
            break;
        case TokenKind::LeftBracket:
            ++brackets;
            break;
        case TokenKind::LeftBrace:
            ++braces;
            break;
        case TokenKind::RightParen:
            close(parens);
            break;
        case TokenKind::RightBracket:
            close(brackets);
            break;
        case TokenKind::RightBrace:
            close(braces);
            break;
        default:
            break;
        }
    }

    bool allClosed() const { return parens == 0 && brackets == 0 && braces == 0; }

private:
    static void close(size_t& open) {
        if (open > 0) {
            --open;
        }
    }

    size_t parens = 0;
    size_t brackets = 0;
    size_t braces = 0;
};

// Links each line that opens a block to the one that closes it. An `end` closes whichever block is innermost,
// a `repeat` too. A line that finds no partner keeps kNoLine, and whoever compiles or runs it reports that.
#include "korvelscript/frontend/parsed_line.h"

#include <utility>

namespace {

// A block whose closing line has not been met yet. The branches of an if chain lead from its opening line
// to the last through nextBranchLine.
struct BlockEntry {
    ParsedLineKind kind;
    int32_t openLine;
    int32_t lastBranchLine;
};

void closeBlock(kv::vector<ParsedScriptLine>& lines, kv::vector<BlockEntry>& open, int32_t endLine) {
    for (int32_t i = open.back().openLine; i != kNoLine; i = lines[i].nextBranchLine) {
        lines[i].endLine = endLine;
    }
    open.pop_back();
}

} // namespace

void linkBlocks(kv::vector<ParsedScriptLine>& lines) {
    kv::vector<BlockEntry> open;
    const auto innermostIs = [&](ParsedLineKind kind) { return !open.empty() && open.back().kind == kind; };
    for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
        const ParsedLineKind kind = lines[i].kind;
        switch (kind) {
        case ParsedLineKind::ElseIf:
        case ParsedLineKind::Else:
            if (innermostIs(ParsedLineKind::If)) {
                lines[std::exchange(open.back().lastBranchLine, i)].nextBranchLine = i;
            }
            break;
        case ParsedLineKind::End:
            if (!open.empty()) {
                closeBlock(lines, open, i);
            }
            break;
        case ParsedLineKind::Until:
            if (innermostIs(ParsedLineKind::Repeat)) {
                closeBlock(lines, open, i);
            }
            break;
        default:
            if (isOpeningLine(kind)) {
                open.push_back({kind, i, i});
            }
            break;
        }
    }
}

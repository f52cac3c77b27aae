// CIF syntax: the scanner's tokens and blocks, loops and their rows, and the document's look-ups by data name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/IO/CifDocument.hpp"

namespace {

using RoviVuzarod::Crystallography::IO::CifDataBlock;
using RoviVuzarod::Crystallography::IO::CifDocument;
using RoviVuzarod::Crystallography::IO::CifLoop;
using RoviVuzarod::Crystallography::IO::CifTextScanner;

TEST(CifTextScannerTest, SplitsBlocksItemsAndLoops) {
    const std::string text =
        "# heading\n_before 1\ndata_first\n_a 'x y' _b \"q'uote\"\nloop_\n_l1\n_l2\n"
        "1 2\n3\n4\n;\ntext ; field\n;\ndata_second\n_c\n_d 5\n";
    CifTextScanner scanner(text);
    CifDataBlock block;
    std::string error;
    ASSERT_TRUE(scanner.readBlock(block, error));
    // Items ahead of the first data_ heading form a block of their own with an empty name.
    EXPECT_EQ(block.name, "");
    ASSERT_NE(block.findItem("_BEFORE"), nullptr);
    ASSERT_TRUE(scanner.readBlock(block, error));
    EXPECT_EQ(block.name, "first");
    EXPECT_EQ(block.findItem("_a")->text, "x y");
    EXPECT_EQ(block.findItem("_b")->text, "q'uote");
    ASSERT_EQ(block.loops.size(), 1u);
    const auto& loop = block.loops[0];
    ASSERT_EQ(loop.values.size(), 5u);
    EXPECT_EQ(loop.values[2].text, "3");
    EXPECT_TRUE(loop.values[2].startsLine);
    EXPECT_FALSE(loop.values[1].startsLine);
    // A text field starts right after its opening semicolon, so the first line break belongs to
    // it, and the break before the closing semicolon does not. A semicolon inside a line closes
    // nothing.
    EXPECT_EQ(loop.values[4].text, "\ntext ; field");
    EXPECT_EQ(loop.values[4].line, 11u);
    ASSERT_TRUE(scanner.readBlock(block, error));
    EXPECT_EQ(block.name, "second");
    // A name followed directly by another name has no value and reads as "?", the CIF mark for
    // unknown, rather than taking _d as its value.
    EXPECT_EQ(block.findItem("_c")->text, "?");
    EXPECT_EQ(block.findItem("_d")->text, "5");
    EXPECT_FALSE(scanner.readBlock(block, error));
    EXPECT_TRUE(error.empty());
}

TEST(CifDocumentTest, LooksUpBlocksItemsAndLoopsByDataName) {
    CifDocument document(
        "data_first\n_cell_length_a 4.2\ndata_Second\n_cell_length_a 5\n_cell_length_b 6\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\nNa1 0\nCl1 0.5\n");
    ASSERT_EQ(document.getBlocks().size(), 2u);
    EXPECT_TRUE(document.getError().empty());
    ASSERT_NE(document.findBlock("SECOND"), nullptr);
    EXPECT_EQ(document.findBlock("second")->findItem("_cell_length_a")->text, "5");
    EXPECT_EQ(document.findBlock("third"), nullptr);
    // The first block that has the name answers.
    EXPECT_EQ(document.findItem("_Cell_Length_A")->text, "4.2");
    EXPECT_EQ(document.findItem("_cell_length_b")->text, "6");
    EXPECT_EQ(document.findItem("_cell_length_c"), nullptr);
    // The argument is the beginning of a data name, not a whole one: it matches
    // _atom_site_fract_x. Comparing pointers shows that both look-ups return the same block of the
    // document.
    EXPECT_EQ(document.findBlockWithLoop("_atom_site_fract_"), document.findBlock("second"));
    const CifLoop* loop = document.findLoop("_ATOM_SITE_FRACT_X");
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->getRowCount(), 2u);
    EXPECT_EQ(loop->getValue(1, 0).text, "Cl1");
    EXPECT_EQ(loop->getValue(1, loop->findName("_atom_site_fract_x")).text, "0.5");
    EXPECT_EQ(loop->getValue(1, 1).line, 10u);

    // A copy keeps the text its values point into.
    CifDocument copy;
    {
        // The original is destroyed at the inner brace, so values still pointing into its text
        // would dangle when the copy is read.
        const CifDocument original(std::string("data_short\n_a 1\n"));
        copy = original;
    }
    EXPECT_EQ(copy.findItem("_a")->text, "1");
}

TEST(CifDocumentTest, SyntaxFaultKeepsTheBlocksBeforeIt) {
    const CifDocument document("data_a\n_x 1\ndata_b\n_y 'open\ndata_c\n_z 3\n");
    ASSERT_EQ(document.getBlocks().size(), 1u);
    EXPECT_EQ(document.getBlocks()[0].name, "a");
    EXPECT_EQ(document.getError(), "the quoted value on line 4 is not closed");
    EXPECT_EQ(document.findItem("_z"), nullptr);
}

TEST(CifDocumentTest, LoopRowsMustBeginLinesAndBeComplete) {
    const struct {
        std::string text;
        std::string detail;  // empty: whole rows
    } cases[] = {
        {"loop_\n_a\n_b\n1 2\n3\n4\n", ""},  // a row may run over several lines
        {"loop_\n_a\n_b\n", ""},
        {"loop_\n_a\n_b\n1 2 3\n4\n",
         "the row on line 4 holds more values than the 2 data names, or a row before it fewer"},
        {"loop_\n_a\n_b\n1 2\n3\n", "the row on line 5 holds fewer values than the 2 data names"},
        {"loop_\n_a\n_b 1\n2\n", "the first row on line 3 begins on the line of the data name _b"},
        {"loop_\n_a 0\n", "the first row on line 2 begins on the line of the data name _a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CifDocument document(c.text);
        ASSERT_EQ(document.getBlocks().size(), 1u);
        ASSERT_EQ(document.getBlocks()[0].loops.size(), 1u);
        std::string detail;
        EXPECT_EQ(document.getBlocks()[0].loops[0].hasWholeRows(detail), c.detail.empty());
        EXPECT_EQ(detail, c.detail);
    }
    // Without names there is no row length to check against, so even an empty loop is refused.
    std::string detail;
    EXPECT_FALSE(CifLoop().hasWholeRows(detail));
    EXPECT_EQ(detail, "the loop has no data names");
}

}  // namespace

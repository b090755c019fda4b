// The layer geometry command on scripts assembled from source: the formula
// table worked out by hand, and how much of the output array is written.
#include "script/commands/layer_geometry_command.h"

#include <string>

#include "tests/script/assembled_scripts.h"

namespace {

class LayerGeometryCommand : public AssembledScripts {
protected:
    void SetUp() override {
        AssembledScripts::SetUp();
        sources["proj/cmds.txt"] += "61 layergeometry 0:ints:n 1:floats:n\n";
    }
    // ints and floats: assignments as "k=v" lists; out: the output array's
    // declaration (its element type and count).
    void Run(const std::string& ints, const std::string& floats, const std::string& out = "float $f[35]") {
        std::string main = "global int $i[8]\nglobal " + out + "\nlabel SYSTEM_START\n";
        for (int which = 0; which < 2; ++which) {
            const std::string& list = which == 0 ? ints : floats;
            const char* array = which == 0 ? "$i" : "$f";
            size_t at = 0;
            while (at < list.size()) {
                size_t end = list.find(' ', at);
                if (end == std::string::npos) end = list.size();
                const std::string item = list.substr(at, end - at);
                const size_t eq = item.find('=');
                if (eq != std::string::npos)
                    main += std::string("  ") + array + "[" + item.substr(0, eq) + "] = " + item.substr(eq + 1) + "\n";
                at = end + 1;
            }
        }
        main += "  @layergeometry ints=&$i floats=&$f\n  stop\n";
        sources["proj/main.vts"] = main;
        sources["proj/sub.vts"] = "label SUB_UNUSED\n  stop\n";
        sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
        BootForRun();
        CommandHandlerTable[61] = RunLayerGeometryCommand;
        ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
        RunUntilHalt();
        Free(root_->FirstChild);
    }
    static double Out(int64_t k) { return GetFloatElement(1001, k); }
};

TEST_F(LayerGeometryCommand, FormulaTable) {
    struct Case {
        const char* ints;
        const char* floats;
        double x, y, scaleX, scaleY;
    };
    const Case cases[] = {
        // No view transform: position less the anchor's share of the scale.
        {"7=1", "13=100 16=200 18=10 14=7 17=50 19=4", 80, 5, 200, 50},
        // Everything zero: the screen's centre, halves kept as fractions.
        {"5=640 6=481", "", 320, 240.5, 0, 0},
        // One zoom step (F27 = 100) doubles every offset term and the scales.
        {"", "27=100 6=10 7=-3 16=50 17=25", 20, -6, 100, 50},
        // The view's own offsets F28 and F29 join F3 and F4, scaled by F20'.
        {"", "20=200 3=1 28=2 21=100 4=5 29=-1", -6, -4, 0, 0},
        // I1 differs from I2, I4 = 0: the layer's own offsets follow.
        {"1=1", "9=2 10=3 13=4 14=5 20=100 21=100 18=1 19=1 16=100 17=100", 3, 4, 100, 100},
        // I4 set: a second zoom from F24 and the extra offsets F22, F23, F25, F26.
        {"1=1 4=1", "9=2 10=3 13=4 14=5 20=100 21=100 18=1 19=1 16=100 17=100 22=1 23=2 24=-100 25=1 26=1", 6, 10,
         200, 200},
        // I1 equal to I2 keeps the position of the view alone.
        {"1=3 2=3 4=1", "9=2 13=4 20=100 16=100", -2, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ints) + " | " + c.floats);
        Run(c.ints, c.floats);
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_DOUBLE_EQ(Out(31), c.x);
        EXPECT_DOUBLE_EQ(Out(32), c.y);
        EXPECT_DOUBLE_EQ(Out(33), c.scaleX);
        EXPECT_DOUBLE_EQ(Out(34), c.scaleY);
        EXPECT_DOUBLE_EQ(LayerGeometryResult.X, c.x);
    }
}

TEST_F(LayerGeometryCommand, ShortIntegerAndTextOutputArrays) {
    Run("7=1", "13=100 16=200 18=10 14=9", "float $f[33]");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_DOUBLE_EQ(Out(31), 80);
    EXPECT_DOUBLE_EQ(Out(32), 9);
    EXPECT_DOUBLE_EQ(LayerGeometryResult.ScaleX, 200) << "computed, but the array ends before element 33";
}

TEST_F(LayerGeometryCommand, IntegerOutputTruncatesAndTextIsRefused) {
    Run("7=1", "13=101 16=150 18=3 14=-7 17=100 19=1", "int $f[35]");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(GetIntElement(1001, 31), 96) << "96.5 truncated";
    EXPECT_EQ(GetIntElement(1001, 32), -8);
    EXPECT_EQ(GetIntElement(1001, 33), 150);

    ClearReport();
    Run("7=1", "", "str $f[35]");
    EXPECT_EQ(ReportedCode(), 101140u);
}

}  // namespace

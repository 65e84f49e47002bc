/*
 * Table-driven checks of DecideDrop. Each named case gives the dropped paths, whether the drop
 * lands on the flash pane or the EEPROM pane, and the expected action and target; the case name
 * becomes the test name. Two files, no file, an empty name or ".qx1" are ignored. The qx1
 * extension in any letter case loads a project wherever it lands. Other files load as an image
 * only when dropped on a pane, and otherwise beep.
 */
#include "ui/drop_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvu {
namespace {

struct DropCase {
  const char* name;
  std::vector<std::string> files;
  bool inFlash;
  bool inEeprom;
  DropAction action;
  DropTarget target;
};

const DropCase kDropCases[] = {
    {"HexOntoEeprom", {"/data/blink.hex"}, false, true, DropAction::LoadImage, DropTarget::Eeprom},
    {"BinOntoFlash", {"/data/boot.bin"}, true, false, DropAction::LoadImage, DropTarget::Flash},
    {"ProjectInCapitalsAnywhere", {"/data/JOB.QX1"}, false, false, DropAction::LoadProject, DropTarget::None},
    {"ProjectOntoAPane", {"/data/job.Qx1"}, true, false, DropAction::LoadProject, DropTarget::None},
    {"NoExtensionOutsideThePanes", {"/data/README"}, false, false, DropAction::Beep, DropTarget::None},
    {"ImageOutsideThePanes", {"/data/blink.hex"}, false, false, DropAction::Beep, DropTarget::None},
    {"TwoFiles", {"/data/a.hex", "/data/b.hex"}, true, false, DropAction::Ignore, DropTarget::None},
    {"NoFiles", {}, true, false, DropAction::Ignore, DropTarget::None},
    {"EmptyName", {""}, true, false, DropAction::Ignore, DropTarget::None},
    {"OnlyDotAtTheStart", {".qx1"}, true, false, DropAction::Ignore, DropTarget::None},
    // A name without a dot is its own extension.
    {"BareNameQx1", {"qx1"}, false, false, DropAction::LoadProject, DropTarget::None},
    {"OtherProjectExtensionIsAnImage", {"/data/job.qx2"}, false, true, DropAction::LoadImage, DropTarget::Eeprom},
};

class DropRulesTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropRulesTest, Decides) {
  const DropCase& c = GetParam();
  const DropDecision decision = DecideDrop(c.files, c.inFlash, c.inEeprom);
  EXPECT_EQ(decision.action, c.action);
  EXPECT_EQ(decision.target, c.target);
  // The path is checked only when something is loaded; it must be the first and only file given.
  if (c.action == DropAction::LoadImage || c.action == DropAction::LoadProject) {
    EXPECT_EQ(decision.path, c.files[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DropRulesTest, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvu

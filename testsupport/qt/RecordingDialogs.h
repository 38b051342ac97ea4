#pragma once
// A dialog service for tests: records every message box and answers it with
// a set button, so no test waits on a window.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/DialogService.h"

namespace screen::testing {

struct RecordingDialogs : platform::ui::DialogService {
  struct Box {
    std::string caption, text;
    platform::ui::TBoxType type;
    platform::ui::TBoxIcon icon;
    bool overWait = false;  // "Vent..." was up when the box came (trackWait)
  };
  std::vector<Box> boxes;
  int answer = platform::ui::mbOK;
  // Runs while a box is "open", as the user would act meanwhile.
  std::function<void(const Box&)> onBox;
  // When set, "Vent..." is kept as shown from ShowWait until HideWait.
  bool trackWait = false;
  bool waitShown = false;

  RecordingDialogs() { platform::ui::SetDialogService(this); }
  ~RecordingDialogs() override { platform::ui::SetDialogService(nullptr); }
  int MessageBox(QWidget*, const std::string& caption, const std::string& text, platform::ui::TBoxType type,
                 platform::ui::TBoxIcon icon) override {
    boxes.push_back({caption, text, type, icon, waitShown});
    if (onBox) onBox(boxes.back());
    return answer;
  }
  std::string FileDialog(QWidget*, const platform::ui::TFileDialogRequest&) override { return {}; }
  void ShowWait(const std::string&, const std::string&, int, int) override { waitShown = trackWait; }
  void HideWait() override { waitShown = false; }
  bool WaitShown() const override { return waitShown; }
};

}  // namespace screen::testing

#pragma once

namespace velna::ui {

// The system's default beep. Every beep of the library goes through here, so
// tests can count them.
void beep();
int beepCount();

}  // namespace velna::ui

// The console without a terminal: keys from a key script, the screen optionally written
// to a log each time the program waits for a key, no sound. When the program waits and
// the script has no key left, the run ends with status 3, so a scripted run never hangs.
//
// The screen log holds, per wait, the 25 rows with trailing blanks trimmed, then a line
// of 80 "="; a tone sounded is a line "sound HERTZ TICKS" (e.g. "sound 1000 0.7").
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "runtime/console_buffer.h"

namespace koral::rt {

namespace {

class HeadlessConsole final : public BufferedConsole {
 public:
  HeadlessConsole(std::vector<ScriptKey> keys, std::string screenLogPath)
      : keys_(keys.begin(), keys.end()), screenLogPath_(std::move(screenLogPath)) {}

  void beep() override {}
  void sound(int hertz, double ticks) override;
  bool headless() const override { return true; }

  Key waitKey() override {
    logScreen();
    return nextKey();
  }

  Key inkey() override {
    if (keys_.empty() || keys_.front().timing == KeyTiming::kWhenWaiting) return {};
    Key key = std::move(keys_.front().key);
    keys_.pop_front();
    return key;
  }

  // The "~" keys in front are waiting and go. A "!" key is pressed at the moment of the
  // next read of any kind, so the discard finds it not yet there ("!{ESC}" before a
  // report still presses Esc during the printing that follows the report's discard),
  // and every key after it comes later still.
  void flushKeys() override {
    while (!keys_.empty() && keys_.front().timing == KeyTiming::kTypedAhead) keys_.pop_front();
  }

  std::string readLine(int maxLength) override;
  void noteScreen() override { logScreen(); }

  std::string remainingKeys() const override {
    return formatKeyScript(std::vector<ScriptKey>(keys_.begin(), keys_.end()));
  }

  void shutdown() override {}

 private:
  Key nextKey();
  void logScreen();
  void appendToLog(const std::string& text);

  std::deque<ScriptKey> keys_;
  std::string screenLogPath_;
  bool logFailed_ = false;
};

Key HeadlessConsole::nextKey() {
  if (keys_.empty()) {
    if (auto& hook = consoleExitHook()) hook();
    std::fputs("keyboard script ended\n", stderr);
    std::exit(3);
  }
  Key key = std::move(keys_.front().key);
  keys_.pop_front();
  return key;
}

std::string HeadlessConsole::readLine(int maxLength) {
  logScreen();
  std::string line;
  for (;;) {
    Key key = nextKey();
    if (key == "\r") break;
    if (key == "\b") {
      if (line.empty()) continue;
      line.pop_back();
      locate(row(), col() - 1);
      print(" ");
      locate(row(), col() - 1);
    } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
               static_cast<int>(line.size()) < maxLength) {
      line += key;
      print(key);
    }
  }
  return line;
}

void HeadlessConsole::sound(int hertz, double ticks) {
  char line[64];
  std::snprintf(line, sizeof line, "sound %d %g\n", hertz, ticks);
  appendToLog(line);
}

void HeadlessConsole::logScreen() {
  std::string screen;
  for (int r = 1; r <= kRows; ++r) {
    std::string text = rowText(r);
    text.erase(text.find_last_not_of(' ') + 1);
    screen += text + '\n';
  }
  appendToLog(screen + std::string(kCols, '=') + "\n");
}

void HeadlessConsole::appendToLog(const std::string& text) {
  if (screenLogPath_.empty() || logFailed_) return;
  std::FILE* log = std::fopen(screenLogPath_.c_str(), "a");
  if (log == nullptr) {
    std::fprintf(stderr, "cannot write the screen log %s\n", screenLogPath_.c_str());
    logFailed_ = true;
    return;
  }
  std::fwrite(text.data(), 1, text.size(), log);
  std::fclose(log);
}

}  // namespace

std::unique_ptr<Console> makeHeadlessConsole(std::vector<ScriptKey> keys,
                                             std::string screenLogPath) {
  return std::make_unique<HeadlessConsole>(std::move(keys), std::move(screenLogPath));
}

}  // namespace koral::rt

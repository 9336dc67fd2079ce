// The self-test's own spelling of what the tools must do (protocol.h), and
// the stand-in editor's protocol taken from it: the editor a user's run
// talks to answers exactly what the self-test expects, whatever the tools
// were built with.
#include "protocol.h"

#include "stub_editor.h"

const char kEditorClass[] = "TNorvaleMainForm";

std::string BlockName(uint32_t window) { return "Norvale_Map_" + std::to_string(window); }

// Code page 932, a character at a time: [ 待 機 中 ].
const std::string kWaitingMarker = "[\x91\xD2\x8B\x40\x92\x86]";

// "Norvale のウィンドウハンドルを取得できませんでした。" CR LF
// "パラメータの指定が正しいか確認してください。" CR LF: 52 and 44 bytes and
// the CR LF between them make the 98 bytes of the message, and the CR LF
// after it ends the line on standard error.
const std::string kWindowHandleError =
    "Norvale "
    "\x82\xCC"                                                          // の
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45"                          // ウィンドウ
    "\x83\x6E\x83\x93\x83\x68\x83\x8B"                                  // ハンドル
    "\x82\xF0"                                                          // を
    "\x8E\xE6\x93\xBE"                                                  // 取得
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"  // できませんでした
    "\x81\x42"                                                          // 。
    "\r\n"
    "\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E"  // パラメータ
    "\x82\xCC"                                  // の
    "\x8E\x77\x92\xE8"                          // 指定
    "\x82\xAA"                                  // が
    "\x90\xB3\x82\xB5\x82\xA2\x82\xA9"          // 正しいか
    "\x8A\x6D\x94\x46"                          // 確認
    "\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"  // してください
    "\x81\x42"                                  // 。
    "\r\n";

// "文字列を取得できませんでした。" (30 bytes) and CR LF.
const std::string kInputTypeError =
    "\x95\xB6\x8E\x9A\x97\xF1"                                          // 文字列
    "\x82\xF0"                                                          // を
    "\x8E\xE6\x93\xBE"                                                  // 取得
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"  // できませんでした
    "\x81\x42"                                                          // 。
    "\r\n";

std::string FailureReport(const std::string &kind, const std::string &program,
                          const std::string &where, const std::string &text) {
  return kind + " in " + program + " at " + where + ".\n" + text + "\r\n";
}

std::string CheckSystemErrorReport(const std::string &report, const std::string &kind,
                                   const std::string &program) {
  const std::string start = kind + " in " + program + " at ";
  const size_t lf = report.find('\n');
  if (report.compare(0, start.size(), start) != 0 || lf == std::string::npos || lf < start.size() + 2 ||
      report[lf - 1] != '.' || report[lf - 2] == '\r')
    return "its first line is not \"" + start + "<where>.\" ended by LF alone";
  const std::string second = report.substr(lf + 1);
  const std::string error = "System error ";
  size_t at = error.size();
  while (at < second.size() && second[at] >= '0' && second[at] <= '9') ++at;
  if (second.compare(0, error.size(), error) != 0 || at == error.size())
    return "its second line does not begin with \"System error \" and the error's number";
  if (second.size() < 2 || second.compare(second.size() - 2, 2, "\r\n") != 0 ||
      second.find('\n') != second.size() - 1)
    return "its second line is not the last, ended by CR LF";
  return "";
}

std::string BusyBlockText(const std::string &blockName) {
  return "The editor's block " + blockName + " stayed busy for 10 s; no text was moved.";
}

const char kOutOfMemoryText[] = "Not enough memory to hold the text.";

const StubProtocol kStubProtocol = {kEditorClass, kEdmGetEditWindow, kEdmQueryPutMode, kEdmGetText,
                                    kEdmPutText, BlockName};

// The INI reader and writer on arbitrary text: reading never changes the text, and a value
// written reads back whatever the text held before.
#include "FuzzTarget.h"
#include "config/IniFile.h"

std::vector<std::string> FuzzSeeds() {
  return {
      "[System]\r\nAppDirectory=/opt/spool/\r\nDefaultFileFolder=/srv/in\r\nDebugMode=0\r\n"
      "StartUpCheck=1\r\nMaxCPUload=80\r\n[PDF]\r\nUseHQengine=1\r\n[Operation]\r\n"
      "MaxLogSize=500\r\nLogDate=1\r\n[Application]\r\nStartMinimized=0\r\n",
      "; comment\n[system]\n  maxcpuload = \"12\" \n\n[Other]\nx=y\n",
      "\xEF\xBB\xBF[System\nMaxCPUload=-2147483648\n[PDF]",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini(text);
  FuzzCheck(ini.Text() == text, "reading alone changed the text");
  (void)ini.ReadString("System", "DefaultFileFolder", "");
  (void)ini.ReadBool("Operation", "LogDate", true);
  int32_t before = ini.ReadInteger("PDF", "UseHQengine", 7);

  // A value taken from the input itself, line breaks and all.
  std::string value = text.substr(size / 2, 40);
  ini.WriteInteger("System", "MaxCPUload", static_cast<int32_t>(size) - 20);
  ini.WriteString("Operation", "LogFilename", value);
  IniFile again(ini.Text());
  FuzzCheck(again.ReadInteger("System", "MaxCPUload", -99999) == static_cast<int32_t>(size) - 20,
            "an integer written did not read back");
  FuzzCheck(again.ReadInteger("PDF", "UseHQengine", 7) == before,
            "writing one key changed another");
  FuzzCheck(again.ReadString("Operation", "LogFilename", "\x01").find_first_of("\r\n") ==
                std::string::npos,
            "a written value kept a line break");
  return 0;
}

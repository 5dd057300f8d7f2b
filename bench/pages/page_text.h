#pragma once
// The benchmarks' page: `controls` ordinary edits, each with a 28-field Start record, five script
// lines and three further properties (about 90 KB for 200 controls).
#include <string>

namespace torvan::bench {

inline std::string PageText(int controls) {
  std::string list, blocks;
  for (int i = 0; i < controls; ++i) {
    std::string n = "Edit" + std::to_string(i);
    list += n + "=Control\r\n";
    blocks += "<Control_" + n + ">\r\nStart=" + std::to_string(i % 10 * 30) + "<c>" +
              std::to_string(i / 10 * 30) +
              "<c>1<c>100<c>25<c>0<c>caption<c>0<c>0<c>0<c>label<c>0<c>0<c>宋体<c>0<c>9<c>宋体<c>9"
              "<c>0<c>1<c>0<c>1<c>1<c>0<c>0<c>0<c>0<c>1\r\n";
    for (int k = 1; k <= 5; ++k)
      blocks += "ExecLogical.SQLString" + std::to_string(k) + "=MyAddJS(line " + std::to_string(k) + ")\r\n";
    blocks += "CSS=\r\nScreenMask=0\r\nFieldLabelFont=宋体<f>9<f>0\r\n</Control_" + n + ">\r\n";
  }
  return "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Control_Body>\r\nTitle=T\r\n"
         "</Control_Body>\r\n<Controls>\r\n" + list + "</Controls>\r\n" + blocks;
}

}  // namespace torvan::bench

#include "OutputServices.h"

namespace penvik {

TOutputServices& OutputServices() {
  static TOutputServices services;
  return services;
}

void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind) {
  auto& print = OutputServices().PrintRtfJob;
  if (!print) throw EOutputError("Utskrift er ikke tilgjengelig");
  print(rtf, jobName, jobKind);
}

void JoinRtf(std::vector<std::unique_ptr<kor::Stream>>& documents, const std::string& separator, bool landscape,
             kor::Stream& target) {
  auto& join = OutputServices().JoinRtf;
  if (!join) throw EOutputError("Sammenslåing av RTF-dokumenter er ikke tilgjengelig");
  join(documents, separator, landscape, target);
}

}  // namespace penvik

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

}  // namespace penvik

#pragma once
// The body reader computes the fields it meets with the field calculator,
// which lives in fields/ and reads its RTF through this folder's readers; the
// reader knows it only by this interface, and the calculator unit makes it.
#include <cstdint>
#include <memory>
#include <string>

#include "library/objects/Dispatch.h"
#include "library/core/KorError.h"
#include "pdf/source/RTFFileStruct.h"
#include "pdf/source/RtfStructs.h"

namespace pagrin {

// One count per conversion of how deep fields are being computed: fields in
// instructions, fields in merged results and results the body reader reads
// share it, so a result that holds itself again stops instead of exhausting
// the stack. Beside it the files the conversion's includes have brought in:
// a document that includes itself twice at every level would take 2^16
// files within the depth. The bytes of those files are bounded too: 200
// includes of a 2 MB file took 4,8 GB of memory.
struct TFieldDepth {
  static constexpr int kMaxDepth = 16;
  static constexpr int kMaxIncludes = 200;
  static constexpr int64_t kMaxIncludedBytes = int64_t{16} << 20;
  int level = 0;
  int includes = 0;
  int64_t includedBytes = 0;
  // The first field stopped by a bound says so in the document.
  bool boundShown = false;
  bool AtLimit() const { return level >= kMaxDepth; }
  // Counts one more include; raises EIncludeBound when the conversion has had its share.
  void CountInclude();
  // Counts a file's bytes before it is read; raises EIncludeBound past the bound.
  void CountIncludedBytes(int64_t bytes);
};

KOR_ERROR_CLASS(EIncludeBound, kor::EKorError);
using TFieldDepthPtr = std::shared_ptr<TFieldDepth>;

class TFieldDepthGuard {
 public:
  explicit TFieldDepthGuard(TFieldDepth& depth) : depth_(depth) { ++depth_.level; }
  ~TFieldDepthGuard() { --depth_.level; }
  TFieldDepthGuard(const TFieldDepthGuard&) = delete;
  TFieldDepthGuard& operator=(const TFieldDepthGuard&) = delete;

 private:
  TFieldDepth& depth_;
};

class IFieldComputer {
 public:
  virtual ~IFieldComputer() = default;
  // Rewrites the field's result; a field whose computation fails keeps it.
  virtual void CalculateField(TRTFFieldReader& fieldReader) = 0;
};

// A conversion's calculator over the document header, the data object (none
// in a conversion) and the depth it shares.
std::unique_ptr<IFieldComputer> CreateFieldComputer(TRTFFileDocHeader* docHeader, bool inlinePictures,
                                                    kor::IDispatch* dataObject, TFieldDepthPtr depth);

// The result, as RTF, that `computer` gives a field of this instruction whose
// result was `oldResult`: a field computed outside the document's own text.
std::string ComputeFieldResult(IFieldComputer& computer, const std::string& instruction,
                               const std::string& oldResult);

}  // namespace pagrin

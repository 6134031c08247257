// Score files of either kind notavo-sim reads: the score format
// (docs/score-format.md) and MusicXML (docs/musicxml.md), which is imported
// into a score document and loaded by the same loader. A MusicXML file is
// told by its name (.musicxml, .xml, .mxl) or by its first bytes.
#ifndef NOTAVO_SIM_SCORE_FILES_H
#define NOTAVO_SIM_SCORE_FILES_H

#include <memory>
#include <string>
#include <vector>

#include "score.h"
#include "simhost.h"

// What a MusicXML score keeps for writing the result back into it; empty for
// a score file.
class ScoreOrigin {
 public:
  ScoreOrigin();
  ~ScoreOrigin();
  ScoreOrigin(ScoreOrigin&&) noexcept;
  ScoreOrigin& operator=(ScoreOrigin&&) noexcept;
  bool IsMusicXml() const;
  struct Kept;
  std::unique_ptr<Kept> kept;
};

// Loads a score file of either kind; MusicXML's warnings (what it leaves
// out) go to standard error, one line each. False with "FILE: PLACE: what is
// wrong" in `error`. `origin` (may be null) keeps a MusicXML file for
// ScoreOutput.
bool LoadScore(const std::string& path, simhost::Document& doc, simhost::ScoreInfo& info, std::string& error,
               ScoreOrigin* origin = nullptr);

// The same for a score already read (standard input), told by its first
// bytes; `name` stands for it in messages.
bool LoadScoreBytes(const std::string& bytes, const std::string& name, simhost::Document& doc,
                    simhost::ScoreInfo& info, std::string& error, ScoreOrigin* origin = nullptr);

// Whether `path` names a MusicXML file to write (.musicxml, .xml, .mxl).
bool IsMusicXmlOutput(const std::string& path);

// What `run --out PATH` writes: for a MusicXML path, the original MusicXML
// file with the document's changes applied (the origin must hold one), else
// the score format; for "-" (standard output), the format of the score read,
// MusicXML uncompressed. Throws Failure when it cannot: for MusicXML, a
// change the file cannot be given is one line each, unless `lossy` (then a
// warning each, and the rest written). The warnings go to standard error, or
// into `warningLines` ("warning: --out PATH: ...") when it is given.
std::string ScoreOutput(const std::string& path, const simhost::Document& doc, const simhost::ScoreInfo& info,
                        ScoreOrigin* origin, bool lossy = false, std::vector<std::string>* warningLines = nullptr);

#endif  // NOTAVO_SIM_SCORE_FILES_H

// The one place a subcommand reads the score it is given: a file, or "-" for
// standard input. Every subcommand that takes SCORE loads it through here, so
// a further score format needs only this place to learn it.
#ifndef NOTAVO_SIM_SCORE_ARGUMENT_H
#define NOTAVO_SIM_SCORE_ARGUMENT_H

#include <string>

#include "score.h"
#include "score_files.h"
#include "simhost.h"

// How long a score that is a FIFO is waited for when no program writes to it.
constexpr int kScoreWriterWaitSeconds = 10;

// The text of the score argument `arg` and the name messages give it ("-" is
// "standard input"). Standard input is read once and kept, so a second read
// of "-" answers the same text; a FIFO or a pipe is read once.
// False with a message in `error`.
bool ReadScoreArgument(const std::string& arg, std::string& text, std::string& name, std::string& error);

// Reads and loads the score argument into `doc`, a score file or MusicXML
// (told as LoadScore tells it); false with a message naming the file (or
// standard input), the place and the fault. `origin` (may be null) keeps a
// MusicXML score for writing the result into it.
bool LoadScoreArgument(const std::string& arg, simhost::Document& doc, simhost::ScoreInfo& info, std::string& error,
                       ScoreOrigin* origin = nullptr);

// The name the messages and reports give the score argument.
std::string ScoreArgumentName(const std::string& arg);

#endif  // NOTAVO_SIM_SCORE_ARGUMENT_H

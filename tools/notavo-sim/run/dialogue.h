// What `notavo-sim run` shows of a command's dialogue with the user and of
// its undoable edits, and the options that script the user's answers and
// open further score files as other documents.
#ifndef NOTAVO_SIM_DIALOGUE_H
#define NOTAVO_SIM_DIALOGUE_H

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "score.h"
#include "simhost.h"

struct DialogueOptions {
  std::vector<std::string> answers;    // --answer: yes, no, ok, closed, failed
  std::vector<std::string> documents;  // --document: further score files
};

// Adds --answer and --document to the run subcommand.
void AddDialogueOptions(CLI::App* run, DialogueOptions& options);

// What a command did with the user and the host's interface, as data.
struct DialogueRecord {
  struct Box {
    std::string kind, caption, text, answer;  // "yes/no", ..., the answer given ("yes", "ok", ...)
  };
  struct HostCommand {
    std::string kind;  // "menu command", "scroll", "redraw"
    std::vector<long long> args;
    long long answer = 0;
    std::string text;  // "menu command 12106: answered 1"
  };
  struct EditRow {
    int document = 0;
    std::string path, title;
    std::string state;  // "ended", "cancelled", "left open", "refused"
  };
  struct DocumentRow {
    int id = 0;
    std::string path;
  };
  // False in the Windows build, where a module's message boxes and beeps go
  // to Windows itself (the module keeps its own copy of the platform layer).
  bool observed = true;
  std::vector<Box> boxes;
  std::vector<std::string> beeps;  // "warning", "simple", "type N"
  size_t answersScripted = 0, answersUnused = 0;
  std::vector<HostCommand> hostCommands;
  std::vector<DocumentRow> documents;
  std::vector<EditRow> edits;
  int commandDocument = 0, currentDocument = 0;
};

// An edit's outcome as the report names it.
std::string EditState(simhost::EditOutcome outcome);

// The record as the text report shows it, and as JSON ("dialogue",
// "hostCommands" and "edits" of run's JSON report).
std::string FormatDialogue(const DialogueRecord& record);
nlohmann::ordered_json DialogueJson(const DialogueRecord& record);
nlohmann::ordered_json HostCommandsJson(const DialogueRecord& record);
nlohmann::ordered_json EditsJson(const DialogueRecord& record);

class Dialogue {
 public:
  // Before the module is loaded: the command's document gets the score's
  // path, each further score is loaded as a document of its own (after the
  // command's, which stays current), and the answers are scripted in order.
  // Throws std::runtime_error naming the file and the fault of a score that
  // cannot be loaded.
  Dialogue(const DialogueOptions& options, simhost::SimHost& host, const std::string& scorePath);

  // What the command did, after it ran: each message box (kind, caption,
  // text, the answer given), the beeps, the host's menu commands, scrolls
  // and redraws, and each document's edits with their titles and outcomes.
  DialogueRecord Collect() const;
  std::string Report() const { return FormatDialogue(Collect()); }

  // The further documents as they are now, each as (file, score text): the
  // file is `out` with ".docN" put before its extension (N the document id).
  std::vector<std::pair<std::string, std::string>> Outputs(const std::string& out) const;

 private:
  struct Opened {
    int16_t id = 0;
    std::string path;
    simhost::ScoreInfo info;
  };
  simhost::SimHost& host_;
  int16_t commandDocument_ = 0;
  size_t answersScripted_ = 0;
  std::vector<Opened> opened_;
};

#endif  // NOTAVO_SIM_DIALOGUE_H

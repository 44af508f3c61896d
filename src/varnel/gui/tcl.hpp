#pragma once
// The window's only door to Tcl/Tk: one interpreter with Tk loaded, commands
// that call C++, and timers on its event loop. Every call passes its words
// to Tcl as separate objects, so no text is ever parsed as a script.
// Threads: the interface thread only (the thread that created it).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_Encoding_;

namespace varnel::gui {

// A Tcl command that failed; what() holds Tcl's message.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Tcl {
 public:
  // What a C++ command handler returns: a Tcl completion code (TCL_OK,
  // TCL_BREAK, …) and the command's result text.
  struct Outcome {
    int code = 0;
    std::string result;
  };
  using Handler = std::function<Outcome(std::span<const std::string> arguments)>;
  using TimerId = std::uint64_t;

  // An interpreter with Tk loaded and a main window "."; throws TclError
  // when Tk cannot start (for example without a display).
  static std::unique_ptr<Tcl> create_with_tk();
  ~Tcl();
  Tcl(const Tcl&) = delete;
  Tcl& operator=(const Tcl&) = delete;

  // Runs one command made of these words and returns its result.
  std::string call(std::initializer_list<std::string_view> words);
  std::string call(const std::vector<std::string>& words);
  // The same, but a failure only returns false.
  bool try_call(std::initializer_list<std::string_view> words);

  void set_variable(const std::string& name, std::string_view value);
  std::string variable(const std::string& name) const;

  // Registers `handler` under a fresh command name made from `stem` and
  // returns that name. Exceptions thrown by the handler become Tcl errors.
  std::string create_command(std::string_view stem, Handler handler);
  void delete_command(const std::string& name);

  // Runs `action` once after `milliseconds`, or when the loop is next idle.
  TimerId after(int milliseconds, std::function<void()> action);
  TimerId when_idle(std::function<void()> action);
  void cancel(TimerId id);
  // Whether `id` is still waiting to run.
  bool pending(TimerId id) const { return scheduled_.count(id) > 0; }

  // A proper Tcl list of the words (for options that take lists, such as fonts).
  std::string list(std::initializer_list<std::string_view> words) const;
  // The elements of a Tcl list text (braces and backslashes understood).
  std::vector<std::string> split_list(std::string_view list_text) const;

  // Processes every pending event, then returns.
  void update();
  Tcl_Interp* interp() const { return interp_; }

 private:
  struct Scheduled;
  struct Command;
  explicit Tcl(Tcl_Interp* interp);
  Tcl_Obj* object(std::string_view utf8) const;
  std::string text(Tcl_Obj* object) const;
  std::string evaluate(Tcl_Obj* const* objects, int count);
  static void fire(void* client_data);
  static int dispatch(void* client_data, Tcl_Interp* interp, int count, Tcl_Obj* const objects[]);

  Tcl_Interp* interp_;
  Tcl_Encoding_* utf8_ = nullptr;
  TimerId next_timer_ = 1;
  std::uint64_t next_command_ = 1;
  std::unordered_map<TimerId, std::unique_ptr<Scheduled>> scheduled_;
  std::unordered_map<std::string, std::unique_ptr<Command>> commands_;
};

}  // namespace varnel::gui

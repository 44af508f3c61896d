/*
 * Wraps one Tcl interpreter. Calls turn each word into a Tcl object, evaluate them as one command
 * and turn the result back into UTF-8 or a TclError. In the other direction Tcl calls the static
 * functions dispatch and fire with a raw pointer to a Command or Scheduled, which commands_ and
 * scheduled_ own. Such an entry must therefore live until Tcl has dropped the pointer, which sets
 * the order of steps in the destructor, in cancel and in fire.
 */
#include "varnel/gui/tcl.hpp"

#include <tcl.h>
#include <tk.h>

#include <utility>

namespace varnel::gui {

// Client data of one timer or idle call. Only timers have a token; an idle call is cancelled by
// its function and this object's address, so the object must stay where it is.
struct Tcl::Scheduled {
  Tcl* owner = nullptr;
  TimerId id = 0;
  bool idle = false;
  Tcl_TimerToken token = nullptr;
  std::function<void()> action;
};

struct Tcl::Command {
  Tcl* owner = nullptr;
  Handler handler;
};

namespace {

// ASCII without NUL has the same bytes in UTF-8 and in Tcl's internal form, so such text needs no
// conversion. Tcl stores NUL as two bytes, hence its exclusion.
bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
  return true;
}

// Keeps a list object alive for the length of one call.
class ObjectList {
 public:
  // A new object has a reference count of zero, and Tcl_EvalObjv expects its caller to hold a
  // reference to each word. The destructor releases them, also when evaluate() throws.
  void add(Tcl_Obj* object) {
    Tcl_IncrRefCount(object);
    objects_.push_back(object);
  }
  ~ObjectList() {
    for (Tcl_Obj* object : objects_) Tcl_DecrRefCount(object);
  }
  Tcl_Obj* const* data() const { return objects_.data(); }
  int size() const { return static_cast<int>(objects_.size()); }

 private:
  std::vector<Tcl_Obj*> objects_;
};

}  // namespace

std::unique_ptr<Tcl> Tcl::create_with_tk() {
  // Must come before the interpreter is created, as it sets up the Tcl library, its encodings
  // included.
  Tcl_FindExecutable(nullptr);
  // Without a locale Tcl would take file names and clipboard text as
  // ISO 8859-1; everything here is UTF-8.
  Tcl_SetSystemEncoding(nullptr, "utf-8");
  Tcl_Interp* interp = Tcl_CreateInterp();
  // Tk names the main window's class after the program ("Varnel" for
  // "varnel", not "Tk"): docks and task bars find the desktop entry by it.
  Tcl_SetVar2(interp, "argv0", nullptr, "varnel", TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    // Copied first, because the message belongs to the interpreter deleted on the next line.
    std::string message = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    throw TclError(message);
  }
  // Tk's own dialogs (the buttons of message boxes, the folder chooser) speak
  // Chinese like the rest of the window, whatever the system's locale. Tk
  // loaded its messages for the start-up locale, so they are loaded again.
  Tcl_Eval(interp,
           "::msgcat::mclocale zh_cn\n"
           "namespace eval ::tk {::msgcat::mcload [file join $::tk_library msgs]}");
  // Loading the messages may fail without stopping the start; whatever result it left is dropped
  // here.
  Tcl_ResetResult(interp);
  return std::unique_ptr<Tcl>(new Tcl(interp));
}

Tcl::Tcl(Tcl_Interp* interp) : interp_(interp), utf8_(Tcl_GetEncoding(interp, "utf-8")) {}

Tcl::~Tcl() {
  // Tcl holds raw pointers to these entries, so each is withdrawn before clear() frees them.
  for (auto& [id, scheduled] : scheduled_) {
    if (scheduled->idle)
      Tcl_CancelIdleCall(&Tcl::fire, scheduled.get());
    else
      Tcl_DeleteTimerHandler(scheduled->token);
  }
  scheduled_.clear();
  // Windows go first, while the commands their bindings call still exist.
  if (Tk_MainWindow(interp_) != nullptr) try_call({"destroy", "."});
  // The encoding and the Command objects outlast the interpreter, because handlers that run while
  // it is torn down still need both.
  Tcl_DeleteInterp(interp_);
  if (utf8_ != nullptr) Tcl_FreeEncoding(utf8_);
  commands_.clear();
}

// The returned object has no reference yet: the caller must take one or hand the object to Tcl.
Tcl_Obj* Tcl::object(std::string_view utf8) const {
  if (is_ascii(utf8)) return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
  // Tcl's internal form differs from UTF-8 for NUL and characters beyond
  // the basic plane: convert through the encoding.
  Tcl_DString converted;
  Tcl_ExternalToUtfDString(utf8_, utf8.data(), static_cast<int>(utf8.size()), &converted);
  Tcl_Obj* result = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  Tcl_DStringFree(&converted);
  return result;
}

std::string Tcl::text(Tcl_Obj* object) const {
  int length = 0;
  const char* internal = Tcl_GetStringFromObj(object, &length);
  const std::string_view view(internal, static_cast<std::size_t>(length));
  if (is_ascii(view)) return std::string(view);
  Tcl_DString converted;
  Tcl_UtfToExternalDString(utf8_, internal, length, &converted);
  std::string result(Tcl_DStringValue(&converted), static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return result;
}

std::string Tcl::evaluate(Tcl_Obj* const* objects, int count) {
  // Evaluated at global level, so a call made from inside a handler does not depend on the Tcl
  // procedure that is running. Any code but TCL_OK throws, TCL_BREAK included.
  if (Tcl_EvalObjv(interp_, count, objects, TCL_EVAL_GLOBAL) != TCL_OK)
    throw TclError(text(Tcl_GetObjResult(interp_)));
  return text(Tcl_GetObjResult(interp_));
}

std::string Tcl::call(std::initializer_list<std::string_view> words) {
  ObjectList objects;
  for (const auto word : words) objects.add(object(word));
  return evaluate(objects.data(), objects.size());
}

std::string Tcl::call(const std::vector<std::string>& words) {
  ObjectList objects;
  for (const auto& word : words) objects.add(object(word));
  return evaluate(objects.data(), objects.size());
}

bool Tcl::try_call(std::initializer_list<std::string_view> words) {
  try {
    call(words);
    return true;
  } catch (const TclError&) {
    return false;
  }
}

void Tcl::set_variable(const std::string& name, std::string_view value) {
  Tcl_Obj* value_object = object(value);
  // Held across the call, so that the value is freed once whether or not the variable could be
  // set.
  Tcl_IncrRefCount(value_object);
  Tcl_Obj* result = Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, value_object, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  Tcl_DecrRefCount(value_object);
  if (result == nullptr) throw TclError(text(Tcl_GetObjResult(interp_)));
}

std::string Tcl::variable(const std::string& name) const {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
  // An unset variable and an empty one both give "".
  return value == nullptr ? std::string() : text(value);
}

std::string Tcl::create_command(std::string_view stem, Handler handler) {
  // The counter keeps names apart when a stem is used again: "button_enter" may become
  // "::varnel::button_enter_2" and later "::varnel::button_enter_5".
  std::string name = "::varnel::" + std::string(stem) + "_" + std::to_string(next_command_++);
  auto command = std::make_unique<Command>(Command{this, std::move(handler)});
  Tcl_CreateObjCommand(interp_, name.c_str(), &Tcl::dispatch, command.get(), nullptr);
  commands_[name] = std::move(command);
  return name;
}

void Tcl::delete_command(const std::string& name) {
  // Only names from create_command that are still registered are deleted; others, such as Tcl's
  // own commands, are left alone.
  if (commands_.erase(name) > 0) Tcl_DeleteCommand(interp_, name.c_str());
}

// Tcl calls this from C code, which a C++ exception must not unwind through, so a std::exception
// becomes TCL_ERROR with its message as the result. A TclError from a nested call takes the same
// way.
int Tcl::dispatch(void* client_data, Tcl_Interp* interp, int count, Tcl_Obj* const objects[]) {
  auto* command = static_cast<Command*>(client_data);
  try {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count > 0 ? count - 1 : 0));
    // Starts at 1 because objects[0] is the command's own name.
    for (int i = 1; i < count; ++i) arguments.push_back(command->owner->text(objects[i]));
    const Outcome outcome = command->handler(arguments);
    Tcl_SetObjResult(interp, command->owner->object(outcome.result));
    return outcome.code;
  } catch (const std::exception& error) {
    Tcl_SetObjResult(interp, command->owner->object(error.what()));
    return TCL_ERROR;
  }
}

Tcl::TimerId Tcl::after(int milliseconds, std::function<void()> action) {
  auto scheduled = std::make_unique<Scheduled>();
  scheduled->owner = this;
  scheduled->id = next_timer_++;
  scheduled->action = std::move(action);
  // Storing the entry after this is early enough: Tcl runs timers only from its event loop, never
  // from within this call.
  scheduled->token = Tcl_CreateTimerHandler(milliseconds, &Tcl::fire, scheduled.get());
  const TimerId id = scheduled->id;
  scheduled_[id] = std::move(scheduled);
  return id;
}

Tcl::TimerId Tcl::when_idle(std::function<void()> action) {
  auto scheduled = std::make_unique<Scheduled>();
  scheduled->owner = this;
  scheduled->id = next_timer_++;
  scheduled->idle = true;
  scheduled->action = std::move(action);
  Tcl_DoWhenIdle(&Tcl::fire, scheduled.get());
  const TimerId id = scheduled->id;
  scheduled_[id] = std::move(scheduled);
  return id;
}

// An id that has run, was cancelled or never existed is ignored.
void Tcl::cancel(TimerId id) {
  const auto found = scheduled_.find(id);
  if (found == scheduled_.end()) return;
  if (found->second->idle)
    Tcl_CancelIdleCall(&Tcl::fire, found->second.get());
  else
    Tcl_DeleteTimerHandler(found->second->token);
  scheduled_.erase(found);
}

void Tcl::fire(void* client_data) {
  auto* scheduled = static_cast<Scheduled*>(client_data);
  Tcl* owner = scheduled->owner;
  const auto found = owner->scheduled_.find(scheduled->id);
  if (found == owner->scheduled_.end()) return;
  // Taken out of the map before the action runs, so inside the action pending() is false for this
  // id and cancel() does nothing, while `keep` holds the function until it returns.
  const std::unique_ptr<Scheduled> keep = std::move(found->second);
  owner->scheduled_.erase(found);
  try {
    keep->action();
  } catch (const std::exception& error) {
    // No caller is left to receive the error, so it goes to Tcl's background error handler.
    Tcl_SetObjResult(owner->interp_, owner->object(error.what()));
    Tcl_BackgroundException(owner->interp_, TCL_ERROR);
  }
}

// Tcl adds the quoting: the words "Noto Sans" and "12" give "{Noto Sans} 12".
std::string Tcl::list(std::initializer_list<std::string_view> words) const {
  Tcl_Obj* list_object = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(list_object);
  for (const auto word : words) Tcl_ListObjAppendElement(nullptr, list_object, object(word));
  std::string result = text(list_object);
  Tcl_DecrRefCount(list_object);
  return result;
}

std::vector<std::string> Tcl::split_list(std::string_view list_text) const {
  Tcl_Obj* list_object = object(list_text);
  Tcl_IncrRefCount(list_object);
  int count = 0;
  Tcl_Obj** elements = nullptr;
  std::vector<std::string> result;
  // Text that is not a valid list, such as one with an unclosed brace, gives an empty vector. The
  // elements belong to list_object, so they are copied before it is released.
  if (Tcl_ListObjGetElements(nullptr, list_object, &count, &elements) == TCL_OK) {
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result.push_back(text(elements[i]));
  }
  Tcl_DecrRefCount(list_object);
  return result;
}

// Handlers, timers and idle calls run inside this loop, so the caller's state may have changed on
// return. Events that keep causing new ones keep it running.
void Tcl::update() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

}  // namespace varnel::gui

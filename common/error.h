// The errors the libraries throw: what is at fault (the subject: an option, a path, a request)
// and why (the reason), so that every message is built one way, "SUBJECT: REASON". Two kinds:
// what the user gave is at fault, or work could not be done. Which exit status each ends the
// command with is the command's choice (cli/), never the library's.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace shufadd {

// An error with its subject and its reason; the message is "SUBJECT: REASON", or the reason
// alone when nothing in particular is at fault.
class error : public std::exception {
public:
    error(std::string subject, std::string reason) : subject_(std::move(subject)), reason_(std::move(reason)) {
        compose();
    }

    const char* what() const noexcept override { return message_.c_str(); }
    // Returns what is at fault: an option, a path, a request; empty for none in particular.
    const std::string& subject() const { return subject_; }
    // Returns why.
    const std::string& reason() const { return reason_; }

    // Names the subject by what gave it: "NAMER SUBJECT" (the option that gave a path), or
    // namer alone as the subject when there was none.
    void named_by(const std::string& namer) {
        subject_ = subject_.empty() ? namer : namer + " " + subject_;
        compose();
    }

    // Puts the error inside context, which becomes the subject: "CONTEXT: SUBJECT: REASON",
    // unless the subject is context already, or a part of it ("CONTEXT:LINE").
    void within(const std::string& context) {
        if (subject_ == context || subject_.rfind(context + ":", 0) == 0) return;
        if (!subject_.empty()) reason_ = subject_ + ": " + reason_;
        subject_ = context;
        compose();
    }

    // Adds what follows from the error after its reason: "REASON; MORE".
    void add_note(const std::string& more) {
        reason_ += "; " + more;
        compose();
    }

private:
    void compose() { message_ = subject_.empty() ? reason_ : subject_ + ": " + reason_; }

    std::string subject_, reason_, message_;
};

// What the user gave is at fault: an option, an argument or a path.
class input_error : public error {
public:
    using error::error;
};

// Work that could not be done: a file, the system or the data refused.
class work_error : public error {
public:
    using error::error;
};

}  // namespace shufadd

/*
 * Plays the service's side of a session as a state machine fed one byte at a time. Printable
 * characters go to the field of the current state and are echoed; SEP makes the next byte a
 * function key, which edits the field, moves through the sign-on or chooses a page. Everything
 * sent gathers in one buffer that the caller empties with takeOutput(), while ended() and
 * dropNow() tell it what to do with the line. Faults act at fixed points: on start, at the sign-on
 * check, and when a page is shown.
 */
#include "sim/service.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "sim/videotex_writer.h"

namespace tv::sim {

namespace {

constexpr std::uint8_t SEP = 0x13;
// Matches the ten dots signOnPage() draws for each field, as CHOICE_LENGTH matches the fourteen of
// the choice field. Characters beyond the limit are neither stored nor echoed, so they cannot
// overwrite the page around the field.
constexpr std::size_t FIELD_LENGTH = 10;
constexpr std::size_t CHOICE_LENGTH = 14;
constexpr std::size_t NOISE_BYTES = 64;

// Read in both directions by faultFromName() and faultName(). A new Fault needs a row here and a
// larger array size, or it cannot be chosen by name and is reported as "none".
constexpr std::array<std::pair<Fault, const char*>, 13> FAULT_NAMES = {{
    {Fault::NONE, "none"},
    {Fault::NO_AT_ANSWER, "no-at-answer"},
    {Fault::NO_CARRIER, "no-carrier"},
    {Fault::NO_SERVICE, "no-service"},
    {Fault::BAD_SIGN_ON, "bad-sign-on"},
    {Fault::SILENCE, "silence"},
    {Fault::GARBAGE, "garbage"},
    {Fault::DROP_MID_PAGE, "drop-mid-page"},
    {Fault::SILENCE_MID_PAGE, "silence-mid-page"},
    {Fault::MANY_ROWS, "many-rows"},
    {Fault::UNKNOWN_STOCKS, "unknown-stocks"},
    {Fault::MISSING_QUOTE, "missing-quote"},
    {Fault::MONDAY, "monday"},
}};

std::string at(int row, int column) {
  VideotexWriter w;
  w.at(row, column);
  return w.bytes();
}

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for negative values other than EOF, which a
  // signed char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::optional<Fault> faultFromName(std::string_view name) {
  for (const auto& [fault, text] : FAULT_NAMES)
    if (name == text) return fault;
  return std::nullopt;
}

const char* faultName(Fault fault) {
  for (const auto& [f, text] : FAULT_NAMES)
    if (f == fault) return text;
  return "none";
}

// A zero seed becomes 1: the shifts and exclusive-ors in show() would keep a zero state at zero
// for ever.
QuotesService::QuotesService(ServiceAccount account, PageBook book, Fault fault, std::uint32_t seed)
    : account_(std::move(account)), book_(std::move(book)), fault_(fault), noise_(seed ? seed : 1) {
  // The sign-on form takes what is typed from the moment the call is up, even before the
  // form is on the screen: a PC that sees carrier from its line itself (a pty, TCP) may type
  // before the first page.
  resetSignOnForm();
}

// While this holds, receive() drops everything, Connexion/Fin included. The silence fault takes
// hold only in the PAGES state, so the sign-on still works and the menu still goes out.
bool QuotesService::mute() const {
  return ended_ || silent_ || fault_ == Fault::NO_SERVICE || (fault_ == Fault::SILENCE && state_ == State::PAGES);
}

void QuotesService::start() {
  // What was typed ahead stays typed: the form only goes out.
  if (fault_ == Fault::NO_SERVICE) return;
  send(signOnPage());
}

void QuotesService::resetSignOnForm() {
  state_ = State::ACCOUNT;
  accountTyped_.clear();
  passwordTyped_.clear();
}

std::string QuotesService::takeOutput() { return std::exchange(out_, {}); }

// sepPending_ lasts between calls, so SEP and its letter may arrive far apart. The byte after SEP
// is always taken as a key, even a printable one. Other control bytes and those from 7Fh up are
// ignored.
void QuotesService::receive(std::uint8_t byte) {
  if (state_ == State::IDLE || mute()) return;
  if (sepPending_) {
    sepPending_ = false;
    functionKey(byte);
    return;
  }
  if (byte == SEP) {
    sepPending_ = true;
    return;
  }
  if (byte >= 0x20 && byte < 0x7F) typed(byte);
}

void QuotesService::typed(std::uint8_t c) {
  switch (state_) {
    case State::ACCOUNT:
      if (accountTyped_.size() < FIELD_LENGTH) {
        accountTyped_.push_back(static_cast<char>(c));
        out_.push_back(static_cast<char>(c));
      }
      break;
    case State::PASSWORD:
      // A password field echoes stars, never what was typed.
      if (passwordTyped_.size() < FIELD_LENGTH) {
        passwordTyped_.push_back(static_cast<char>(c));
        out_.push_back('*');
      }
      break;
    case State::PAGES:
      if (choiceTyped_.size() < CHOICE_LENGTH) {
        // The cursor may be anywhere after a page or a status message, so the first character of a
        // choice brings it back to the field. Later characters follow on from there.
        if (choiceTyped_.empty()) send(at(CHOICE_ROW, CHOICE_COLUMN));
        choiceTyped_.push_back(static_cast<char>(c));
        out_.push_back(static_cast<char>(c));
      }
      break;
    case State::IDLE:
      break;
  }
}

// Connexion/Fin comes first and works in each state that receive() lets through. Next come the two
// editing keys, common to the three fields, and only then the keys whose meaning depends on the
// state.
void QuotesService::functionKey(std::uint8_t letter) {
  if (letter == 'I' || letter == 'Y' || letter == '^') {
    send(farewellPage());
    send("\x13\x59");
    ended_ = true;
    state_ = State::IDLE;
    return;
  }
  std::string* field = state_ == State::ACCOUNT    ? &accountTyped_
                       : state_ == State::PASSWORD ? &passwordTyped_
                                                   : &choiceTyped_;
  auto fieldStart = [&] {
    return state_ == State::ACCOUNT    ? at(ACCOUNT_ROW, ACCOUNT_COLUMN)
           : state_ == State::PASSWORD ? at(PASSWORD_ROW, PASSWORD_COLUMN)
                                       : at(CHOICE_ROW, CHOICE_COLUMN);
  };
  switch (letter) {
    case 'E':  // Annulation: the field empty again
      send(fieldStart());
      // Only the places typed in get their dots back: after three characters, three dots are drawn
      // and the cursor returns to the start.
      send(VideotexWriter().repeat('.', static_cast<int>(field->size())).bytes());
      send(fieldStart());
      field->clear();
      return;
    case 'G':  // Correction: the last character typed
      if (!field->empty()) {
        field->pop_back();
        // Steps back over the character, draws a dot in its place and steps back again, leaving
        // the cursor where the next character belongs.
        send("\x08.\x08");
      }
      return;
    default:
      break;
  }
  if (state_ == State::ACCOUNT) {
    // Suite and Envoi both lead on to the password. The account is not checked yet; checkSignOn()
    // compares the two together.
    if (letter == 'H' || letter == 'A') {
      state_ = State::PASSWORD;
      send(at(PASSWORD_ROW, PASSWORD_COLUMN));
    }
    return;
  }
  if (state_ == State::PASSWORD) {
    if (letter == 'A') checkSignOn();
    // Retour keeps both texts as typed, so new characters add to the account unless it is
    // corrected or cancelled first.
    if (letter == 'B') {
      state_ = State::ACCOUNT;
      send(at(ACCOUNT_ROW, ACCOUNT_COLUMN));
    }
    return;
  }
  const ServicePage* page = book_.find(page_);
  // Any key that gets this far uses up the typed choice, even one that does not read it. The
  // lookup is in upper case, so the keys of a page's choices must be upper case too.
  std::string choice = upper(std::exchange(choiceTyped_, {}));
  switch (letter) {
    case 'A': {  // Envoi
      if (page != nullptr) {
        auto it = page->choices.find(choice);
        if (it != page->choices.end()) {
          show(it->second);
          return;
        }
      }
      send(statusMessage(choice.empty() ? "Tapez votre choix puis ENVOI" : "Choix non valable"));
      return;
    }
    case 'H':  // Suite
      if (page != nullptr && !page->next.empty())
        show(page->next);
      else
        send(statusMessage("Pas de page suivante") + "\x11");  // the cursor back: the page is complete
      return;
    case 'B':  // Retour
      if (page != nullptr && !page->previous.empty())
        show(page->previous);
      else
        send(statusMessage("Pas de page précédente"));
      return;
    case 'C':  // Répétition
      show(page_);
      return;
    case 'F':  // Sommaire
      show(book_.menu);
      return;
    case 'D':  // Guide
      show(book_.guide);
      return;
    default:
      return;
  }
}

// The password is forgotten whatever the result. A refusal also empties the account and goes back
// to it, with no limit on tries.
void QuotesService::checkSignOn() {
  bool accepted = fault_ != Fault::BAD_SIGN_ON && accountTyped_ == account_.account &&
                  passwordTyped_ == account_.password;
  passwordTyped_.clear();
  if (!accepted) {
    send(statusMessage("Code ou mot de passe incorrect"));
    resetSignOnForm();
    send(at(ACCOUNT_ROW, ACCOUNT_COLUMN));
    return;
  }
  state_ = State::PAGES;
  pagesShown_ = 0;
  // The menu carries the title; under the silence fault the service says nothing more after it.
  const ServicePage* menu = book_.find(book_.menu);
  page_ = book_.menu;
  // Sent directly and not through show(), so the menu gets no noise and is not counted: the
  // mid-page faults wait for the page asked for next.
  if (menu != nullptr) send(menu->videotex);
}

// An unknown name leaves page_ and the count alone, so Répétition still repeats the last page
// found.
void QuotesService::show(const std::string& name) {
  const ServicePage* page = book_.find(name);
  if (page == nullptr) {
    send(statusMessage("Page indisponible"));
    return;
  }
  page_ = name;
  ++pagesShown_;
  if (fault_ == Fault::GARBAGE) {
    for (std::size_t i = 0; i < NOISE_BYTES; ++i) {
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 17;
      noise_ ^= noise_ << 5;
      auto b = static_cast<std::uint8_t>(noise_ & 0xFF);
      // Noise is noise: never the SEP or ESC that would end the service.
      if (b == SEP || b == 0x1B) b ^= 0x40;
      out_.push_back(static_cast<char>(b));
    }
  }
  if (fault_ == Fault::DROP_MID_PAGE && pagesShown_ == 1) {
    // Cuts by bytes, not rows: a page of 900 bytes stops after 450, perhaps inside a control
    // sequence. The IDLE state then makes receive() ignore the PC.
    send(std::string_view(page->videotex).substr(0, page->videotex.size() / 2));
    drop_ = true;
    state_ = State::IDLE;
    return;
  }
  if (fault_ == Fault::SILENCE_MID_PAGE && pagesShown_ == 1) {
    send(std::string_view(page->videotex).substr(0, page->videotex.size() / 2));
    // The state stays PAGES, so signedOn() remains true and the line stays up; mute() does the
    // silencing.
    silent_ = true;
    return;
  }
  send(page->videotex);
}

}  // namespace tv::sim

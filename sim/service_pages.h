#pragma once
// The service's pages as data: each page is its videotex bytes and where its keys lead
// (typed choices sent with Envoi, Suite, Retour). More pages (the quote pages) are added to a
// PageBook by whoever builds the service.
#include <map>
#include <string>

namespace tv::sim {

struct ServicePage {
  std::string videotex;                        // the whole page, from its clear-screen on
  std::map<std::string, std::string> choices;  // typed text (upper case) -> page name
  std::string next;                            // Suite
  std::string previous;                        // Retour
};

struct PageBook {
  std::map<std::string, ServicePage> pages;
  std::string menu = "SOMMAIRE";  // after sign-on and on Sommaire
  std::string guide = "GUIDE";    // on Guide

  const ServicePage* find(const std::string& name) const {
    auto it = pages.find(name);
    return it == pages.end() ? nullptr : &it->second;
  }
};

// The sign-on form: the page the service shows first.
std::string signOnPage();
// Where the sign-on form's fields are, and the status-row message texts.
inline constexpr int ACCOUNT_ROW = 12, ACCOUNT_COLUMN = 20;
inline constexpr int PASSWORD_ROW = 14, PASSWORD_COLUMN = 20;
inline constexpr int CHOICE_ROW = 24, CHOICE_COLUMN = 30;

// The menu (with the service title), the guide, a few pages of prices behind the menu's
// choices, and the farewell.
PageBook defaultPageBook(const std::string& serviceTitle);
std::string farewellPage();
// A message on the status row (row 0), as services show refusals.
std::string statusMessage(const std::string& utf8);

}  // namespace tv::sim

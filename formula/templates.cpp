#include "formula/templates.h"

#include <cmath>
#include <string_view>

#include "stockfile/number_text.h"

namespace tv {

namespace {

// The tables as they read, in UTF-8; turned into code page 437 once, when the tables are made.
struct KindRow {
  const char* buttonName;
  ParameterBehaviour behaviour;
  const char* prompt;
};

const KindRow KIND_ROWS[PARAMETER_KIND_COUNT] = {
    {"Début", ParameterBehaviour::START_DATE, ""},
    {"Fin", ParameterBehaviour::END_DATE, ""},
    {"Taux", ParameterBehaviour::NUMBER, "Entrer le taux"},
    {"Date", ParameterBehaviour::DATE, ""},
    {"Moy.Mob.", ParameterBehaviour::NUMBER, "Entrer le nombre de bourses"},
    {"Nom action", ParameterBehaviour::STOCK, ""},
    {"Date", ParameterBehaviour::START_DATE, ""},
    {"Portef.  ", ParameterBehaviour::PORTFOLIO, ""},
    {"Nombre", ParameterBehaviour::NUMBER, "Entrer le nombre"},
};

// Parameter kinds by name, for the tables below.
enum : int { DEBUT = 1, FIN = 2, TAUX = 3, DATE = 4, MOY_MOB = 5, NOM = 6, DATE_BASE = 7,
             PORTEF = 8, NOMBRE = 9 };

struct TemplateRowData {
  const char* caption;
  const char* description;
  const char* formula;
  const char* title;
  std::array<TemplateParameter, MAX_TEMPLATE_PARAMETERS> parameters;
};

const TemplateRowData POPULATION[] = {
    {"Toutes les actions", " Toutes les actions", "", "du fichier", {}},
    {"En hausse de plus de   %", " en hausse de plus de \\3 % du \\1 au \\2", "VARIA(\\1,\\2)>\\3",
     "", {{{DEBUT, 0}, {FIN, 0}, {TAUX, 3}}}},
    {"En baisse de plus de   %", " en baisse de plus de \\3 % du \\1 au \\2",
     "VARIA(\\1,\\2)<-\\3", "", {{{DEBUT, 0}, {FIN, 0}, {TAUX, 3}}}},
    {"Variation supérieure à  ", " avec variation supérieure à \\3 % du \\1 au \\2",
     "ABS(VARIA(\\1,\\2))>\\3", "", {{{DEBUT, 0}, {FIN, 0}, {TAUX, 3}}}},
    {"Avec un signal de vente", " avec un signal de vente du \\1 au \\2 (moy:\\3)",
     "DINTER(\\1,\\2,MOYM(\\3))>0", "", {{{DEBUT, 0}, {FIN, 0}, {MOY_MOB, 50}}}},
    {"Avec un signal d'achat", " avec un signal d'achat du \\1 au \\2 (moy:\\3)",
     "DINTER(\\1,\\2,COURS,MOYM(\\3))>0", "", {{{DEBUT, 0}, {FIN, 0}, {MOY_MOB, 50}}}},
    {"D'un portefeuille", " portefeuille \\1", "INPRF", "du portefeuille \\1", {{{PORTEF, 0}}}},
};

const TemplateRowData INFORMATION[] = {
    {"Cours", " Cours au \\1", "COURS(\\1)", "Cours au \\1", {{{DATE, 0}}}},
    {"Plus haut", " Plus haut du \\1 au \\2", "PLH(\\1,\\2)", "     Plus haut   \\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}}}},
    {"Date du plus haut", " Date du plus haut du \\1 au \\2", "DPLH(\\1,\\2)",
     "  Date plus haut \\1-\\2", {{{DEBUT, 0}, {FIN, 0}}}},
    {"Plus bas", " Plus bas du \\1 au \\2", "PLB(\\1,\\2)", "     Plus bas    \\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}}}},
    {"Date du plus bas", " Date du plus bas du \\1 au \\2", "DPLB(\\1,\\2)",
     "  Date plus bas  \\1-\\2", {{{DEBUT, 0}, {FIN, 0}}}},
    {"Variation", " Variation du \\1 au \\2", "VARIA(\\1,\\2)", "  Variation %    \\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}}}},
    {"Cours moyen", " Cours moyen du \\1 au \\2", "MOY(\\1,\\2)", "   Cours moyen   \\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}}}},
    {"Date du signal d'achat", " Date du signal d'achat du \\1 au \\2 (moy:\\3)",
     "DINTER(\\1,\\2,COURS,MOYM(\\3))", "Date signal achat\\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}, {MOY_MOB, 50}}}},
    {"Cours du signal d'achat", " Cours du signal d'achat du \\1 au \\2 (moy:\\3)",
     "COURS(DINTER(\\1,\\2,COURS,MOYM(\\3)))", "Cours signal achat\\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}, {MOY_MOB, 50}}}},
    {"Date du signal de vente", " Date du signal de vente du \\1 au \\2 (moy:\\3)",
     "DINTER(\\1,\\2,MOYM(\\3))", "Date signal vente\\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}, {MOY_MOB, 50}}}},
    {"Cours du signal de vente", " Cours du signal de vente du \\1 au \\2 (moy:\\3)",
     "COURS(DINTER(\\1,\\2,MOYM(\\3)))", "Cours signal vente\\1-\\2",
     {{{DEBUT, 0}, {FIN, 0}, {MOY_MOB, 50}}}},
    {"Volatilité", " Volatilité au \\1 sur \\2 bourses", "VOL(\\2,\\1)",
     " Volatilité (\\2)   au \\1 ", {{{DATE, 0}, {NOMBRE, 60}}}},
};

const TemplateRowData CURVES[] = {
    {"Cours", " Cours de \\1", "COURS(\\1)", "", {{{NOM, 0}}}},
    {"Cours en relatif", " Cours relatif de \\2 (base 100 le \\1)", "COURR(\\1,0,\\2)", "",
     {{{DATE_BASE, 0}, {NOM, 0}}}},
    {"Moyenne mobile", " Moyenne mobile \\1 bourses de \\2", "MOYM(\\1,0,\\2)", "",
     {{{MOY_MOB, 50}, {NOM, 0}}}},
    {"Force relative (RSI)", " Force relative \\1 bourses de \\2", "RSI(\\1,0,\\2)", "",
     {{{NOMBRE, 9}, {NOM, 0}}}},
    {"Valeur du portefeuille", " Valeur du portefeuille \\1", "VALPRF", "", {{{PORTEF, 0}}}},
};

template <std::size_t N>
std::vector<FormulaTemplate> makeTable(const TemplateRowData (&rows)[N], bool criterion) {
  std::vector<FormulaTemplate> table;
  for (const TemplateRowData& r : rows) {
    FormulaTemplate t;
    t.caption = fromUtf8(r.caption);
    t.description = fromUtf8(r.description);
    t.formula = fromUtf8(r.formula);
    t.title = fromUtf8(r.title);
    t.criterion = criterion;
    t.parameters = r.parameters;
    while (t.parameterCount < MAX_TEMPLATE_PARAMETERS && t.parameters[t.parameterCount].kind != 0)
      ++t.parameterCount;
    table.push_back(std::move(t));
  }
  return table;
}

int roundedIndex(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

const ParameterKind& parameterKind(int kind) {
  static const std::array<ParameterKind, PARAMETER_KIND_COUNT + 1> KINDS = [] {
    std::array<ParameterKind, PARAMETER_KIND_COUNT + 1> kinds{};
    for (int k = 0; k < PARAMETER_KIND_COUNT; ++k)
      kinds[k + 1] = {fromUtf8(KIND_ROWS[k].buttonName), KIND_ROWS[k].behaviour,
                      fromUtf8(KIND_ROWS[k].prompt)};
    return kinds;
  }();
  return KINDS[kind >= 1 && kind <= PARAMETER_KIND_COUNT ? kind : 0];
}

TemplateTables::TemplateTables()
    : population(makeTable(POPULATION, true)),
      information(makeTable(INFORMATION, false)),
      curves(makeTable(CURVES, false)) {}

std::vector<FormulaTemplate>& TemplateTables::table(TemplateTable which) {
  switch (which) {
    case TemplateTable::POPULATION: return population;
    case TemplateTable::INFORMATION: return information;
    case TemplateTable::CURVES: return curves;
  }
  return population;
}

Cp437String templateNumberText(double value) {
  Cp437String text = formatNumber(value, 0, 2);
  if (value == std::trunc(value) && text.size() >= 3) text.resize(text.size() - 3);
  return text;
}

Cp437String expandTemplateText(const FormulaTemplate& t, Cp437View text, bool formulaForm,
                               const TemplateEnvironment& environment) {
  Cp437String out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    int n = text[i + 1] - '0';
    i += 2;
    // Inserted text is not searched again: a stock name holding "\1" must not expand.
    if (n < 1 || n > t.parameterCount) continue;
    const TemplateParameter& p = t.parameters[n - 1];
    switch (parameterKind(p.kind).behaviour) {
      case ParameterBehaviour::START_DATE:
      case ParameterBehaviour::END_DATE:
      case ParameterBehaviour::DATE: {
        int index = roundedIndex(p.value);
        if (index == 0)
          index = parameterKind(p.kind).behaviour == ParameterBehaviour::START_DATE
                      ? environment.defaultStartDate
                      : environment.defaultEndDate;
        if (environment.dateText) out += environment.dateText(index);
        break;
      }
      case ParameterBehaviour::NUMBER: out += templateNumberText(p.value); break;
      case ParameterBehaviour::STOCK:
        if (!environment.currentStockName.empty()) {
          if (formulaForm) out += '"';
          out += environment.currentStockName;
          if (formulaForm) out += '"';
        } else if (!formulaForm) {
          out += "l'action";
        } else if (!out.empty() && out.back() == ',') {
          // The call then runs on the evaluation stock: its argument goes with its comma.
          out.pop_back();
        } else if (i < text.size() && text[i] == ',') {
          ++i;
        }
        break;
      case ParameterBehaviour::PORTFOLIO:
        if (environment.portfolioName) out += environment.portfolioName();
        break;
      case ParameterBehaviour::NONE: break;
    }
  }
  return out;
}

std::vector<TemplateRow> templateRows(bool graph) {
  using namespace tv::literals;
  auto row = [](Cp437String label, Cp437String prompt, TemplateTable table) {
    TemplateRow r;
    r.label = std::move(label);
    r.prompt = std::move(prompt);
    r.table = table;
    return r;
  };
  std::vector<TemplateRow> rows;
  if (graph) {
    for (const char* label : {"Courbe 1 :", "Courbe 2 :", "Courbe 3 :"})
      rows.push_back(row(fromUtf8(label), "Choisir le type de courbe"_cp, TemplateTable::CURVES));
  } else {
    rows.push_back(row("Critère de choix:"_cp, "Choisir une population d'action"_cp,
                       TemplateTable::POPULATION));
    for (const char* label : {"Information 1   :", "Information 2   :", "Information 3   :"})
      rows.push_back(row(fromUtf8(label), "Choisir une information à afficher"_cp,
                         TemplateTable::INFORMATION));
  }
  return rows;
}

void expandTemplateRow(TemplateRow& row, const FormulaTemplate& t,
                       const TemplateEnvironment& environment) {
  row.formula = expandTemplateText(t, t.formula, true, environment);
  row.title = expandTemplateText(t, t.title.empty() ? t.description : t.title, false, environment);
}

void buildTemplateFormula(const std::vector<TemplateRow>& rows, Cp437String& text,
                          FormulaTitles& titles) {
  text.clear();
  titles = FormulaTitles{};
  std::size_t slot = 0;
  for (const TemplateRow& row : rows) {
    if (row.chosen < 0 || row.formula.empty()) continue;
    if (slot < titles.size()) titles[slot++] = row.title.substr(0, MAX_TITLE_LENGTH);
    if (!text.empty()) text += ';';
    text += row.formula;
  }
  if (text.size() > MAX_FORMULA_TEXT) text.resize(MAX_FORMULA_TEXT);
}

}  // namespace tv

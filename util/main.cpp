// tickervue-util: the companion command-line tool, on the program's own modules.
#include <cstdio>
#include <string>

#include "tv_version.h"
#include "util/commands.h"

namespace {

const char* const USAGE =
    "usage: tickervue-util info FICHIER\n"
    "       tickervue-util dump FICHIER [--stock NOM]\n"
    "       tickervue-util import FICHIER CSV [--max N] [--force]\n"
    "       tickervue-util demo REPERTOIRE [--force]\n"
    "       tickervue-util eval FICHIER TEXTE [--date JJ/MM/AA] [--stock NOM] [--portfolio PRF]\n"
    "                                          [--each-stock | --each-date]\n"
    "       tickervue-util export FICHIER SORTIE [--format ascii|sylk|dif] [--stock NOM]...\n"
    "                                   [--from JJ/MM/AA] [--to JJ/MM/AA] [--charset cp437|cp1252]\n"
    "       tickervue-util portfolio PRF [show | journal [--alpha] | create [--force] |\n"
    "                                     add NOM [--stock-file BRS] |\n"
    "                                     record achat|vente|dividende NOM JJ/MM/AA MONTANT [NOMBRE] |\n"
    "                                     refresh]\n"
    "       tickervue-util pages FLUX\n"
    "       tickervue-util hitparade FICHIER (TEXTE | --formula-file F) [--titles \"T1;T2;T3;T4\"]\n"
    "                                [--date JJ/MM/AA] [--portfolio PRF] [--sort N]\n"
    "       tickervue-util graph FICHIER (TEXTE | --formula-file F) [--stock NOM] [--from JJ/MM/AA]\n"
    "                            [--to JJ/MM/AA] [--titles \"T1;T2;T3\"] [--portfolio PRF]\n"
    "                            [--png SORTIE] [--pcx SORTIE]\n"
    "       tickervue-util chart FICHIER ACTION [--from JJ/MM/AA] [--to JJ/MM/AA] [--ma1 N] [--ma2 N]\n"
    "                                 [--scale BAS:HAUT] [--grid] [--adapter cga|ega|vga|hercules]\n"
    "                                 [--values] [--pcx SORTIE] [--png SORTIE]\n"
    "                                 [--print large|small --printer ibm|epson|hp --out FICHIER]\n"
    "       tickervue-util videotex FLUX\n"
    "       tickervue-util receive FICHIER [--unknown add|ignore] [--yes] [--line LIGNE]\n"
    "       tickervue-util --help | --version\n";

const char* const HELP =
    "\n"
    "Le compagnon de TICKERVUE en ligne de commande, pour les scripts et cron.\n"
    "\n"
    "  info    ce que contient un fichier d'actions (.BRS)\n"
    "  dump    ses cours en CSV sur la sortie standard\n"
    "  import  fusionne un CSV (date,ACTION,...) dans un fichier d'actions, créé au besoin\n"
    "          (--max : nombre de cours d'un nouveau fichier, 1000 par défaut)\n"
    "  demo    fait les données de démonstration DEMO.BRS et DEMO.MTL\n"
    "  eval    calcule des formules sur un fichier d'actions\n"
    "  export  écrit des cours en texte (ASC), SYLK (SLK) ou DIF pour un tableur\n"
    "  portfolio  un portefeuille (.PRF) : sa valorisation (show), son journal, sa\n"
    "          création, une action introduite, une opération, ses cours actualisés\n"
    "  pages   lit un flux videotex capturé comme une réception : dates et lignes de cours\n"
    "  hitparade  classe les actions d'un fichier par une formule, comme le hit parade\n"
    "  graph   les valeurs des courbes d'une formule sur une période, pour une action\n"
    "  chart   le graphique standard d'une action : période, échelle, signal, valeurs,\n"
    "          et le graphique en PCX, en PNG (écran de l'adaptateur) ou pour l'imprimante\n"
    "  videotex  montre une page vidéotex captée (fichier, ou - pour l'entrée standard)\n"
    "          comme la fenêtre de l'enregistrement d'une commande minitel\n"
    "  receive la réception des cours du jour sans écran (pour cron) : la commande minitel\n"
    "          du fichier rejouée sur la ligne des réglages (ou --line), les cours stockés\n"
    "          avec --yes, les actions inconnues rajoutées ou ignorées (--unknown) ;\n"
    "          sortie 0 cours reçus, 1 erreur, 2 pas de connexion, 3 rien reçu\n"
    "\n"
    "Les fichiers sont pris sur les lecteurs de ZAREVA.PGM lancé dans le répertoire\n"
    "courant : C: est ce répertoire, sauf si la section [drives] des réglages dit\n"
    "autrement. Voir tickervue-util(1).\n";

void usage() { std::fputs(USAGE, stderr); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 1;
  }
  std::string command = argv[1];
  if (command == "--help") {
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("tickervue-util (TICKERVUE pour Linux) " TICKERVUE_VERSION);
    return 0;
  }
  tv::util::Args args(argv + 2, argv + argc);
  if (command == "info") return tv::util::runInfo(args);
  if (command == "dump") return tv::util::runDump(args);
  if (command == "import") return tv::util::runImport(args);
  if (command == "demo") return tv::util::runDemo(args);
  if (command == "eval") return tv::util::runEval(args);
  if (command == "export") return tv::util::runExport(args);
  if (command == "portfolio") return tv::util::runPortfolio(args);
  if (command == "pages") return tv::util::runPages(args);
  if (command == "hitparade") return tv::util::runHitParade(args);
  if (command == "graph") return tv::util::runGraph(args);
  if (command == "chart") return tv::util::runChart(args);
  if (command == "videotex") return tv::util::runVideotex(args);
  if (command == "receive") return tv::util::runReceive(args);
  usage();
  return 1;
}

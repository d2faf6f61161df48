// The page layout tab's click rules and buttons.
#include <QCheckBox>
#include <QLineEdit>

#include "tabpagelayout/Tabpagelayout.h"

void Tabpagelayout::CBneverScaleClick() {
  // Never scaling excludes fitting; checking "fit" leaves "never scale" alone (it then wins).
  if (CBneverScale->isChecked() && CBstretch->isChecked()) CBstretch->setChecked(false);
  RefreshPageLayout();
}

void Tabpagelayout::CBlandscapeClick() {
  if (CBlandscape->isChecked() && CBportrait->isChecked()) CBportrait->setChecked(false);
  RefreshPageLayout();
}

void Tabpagelayout::CBportraitClick() {
  if (CBportrait->isChecked() && CBlandscape->isChecked()) CBlandscape->setChecked(false);
  RefreshPageLayout();
}

void Tabpagelayout::EDheaderKeyUp() {
  // The change watch then sees the new text at once.
  emit TextNoteEdited();
}

void Tabpagelayout::BNresetClick() {
  // Empty fields are what the printer check refills from the printer.
  EDwidthmm->clear();
  EDheightmm->clear();
  emit PrinterCheckWanted();
  RefreshPageLayout();
}

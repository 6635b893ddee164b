/*
 * Builds the child frame's book text, so-far and scratch pad panes and the Echomark strip. When
 * the creation context carries a document, each pane adopts a TvDocumentPanes adapter over it and
 * is brought up to date at once (text built and scrolled, refreshed, or formatted). With no
 * document, the pane comes back bare. Only the so-far pane gets the factory's go-to menu
 * callbacks.
 */
#include "player/shell/text_pane_factory.h"

#include "player/document/tv_document.h"
#include "player/views/frm_rich_view.h"
#include "player/views/frm_sc_pad.h"
#include "player/views/frm_so_far.h"
#include "player/views/quote_scroll.h"
#include "player/views/tv_document_panes.h"

using orv::views::TvDocumentPanes;

QWidget* COrv_TextPaneFactory::CreateRichView(QWidget* parent, const CCreateContext& context) {
  auto* pane = new COrv_FrmRichView(parent);
  // A null m_pCurrentDoc skips all document wiring; the caller still owns a usable, empty pane.
  if (COrv_TvDocument* doc = context.m_pCurrentDoc) {
    pane->AdoptDocument(std::make_unique<TvDocumentPanes>(*doc, pane));
    pane->BuildText();
    pane->ScrollToQuote(doc->GetCurrentQuote());
  }
  return pane;
}

QWidget* COrv_TextPaneFactory::CreateSoFarView(QWidget* parent, const CCreateContext& context) {
  auto* pane = new COrv_Frm_SoFar(parent);
  if (COrv_TvDocument* doc = context.m_pCurrentDoc) {
    pane->AdoptDocument(std::make_unique<TvDocumentPanes>(
        *doc, pane, TvDocumentPanes::GoToMenu{m_goToMenuState, m_goToGrammar}));
    pane->Refresh();
  }
  return pane;
}

QWidget* COrv_TextPaneFactory::CreateScratchPadView(QWidget* parent, const CCreateContext& context) {
  auto* pane = new COrv_Frm_ScPad(parent);
  if (COrv_TvDocument* doc = context.m_pCurrentDoc) {
    pane->AdoptDocument(std::make_unique<TvDocumentPanes>(*doc, pane));
    pane->ApplyFormat(true);
  }
  return pane;
}

std::unique_ptr<COrv_QuoteStrip> COrv_TextPaneFactory::CreateQuoteStrip() {
  auto strip = std::make_unique<QuoteStripOf<COrv_QuoteScroll>>();
  // An empty m_goToQuote leaves the strip's own go-to callback unset.
  if (m_goToQuote) strip->strip().SetGoToQuote(m_goToQuote);
  return strip;
}

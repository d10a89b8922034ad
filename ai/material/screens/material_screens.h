// The screens of the AI-made material: the book-cards panel on the Books and
// PDFs screen, its check dialog, and the review dialog of the AI generator.
// Main thread, drawn with ImGui every frame.
#pragma once

struct App;
struct BookCardsRun;
struct AigenState;

// The run's progress, state and buttons; nothing while it has neither
// requests nor batches.
void bookcards_panel(BookCardsRun& run, App& app);
// "Check the chapter's cards", while under_review names a batch.
void bookcards_check_dialog(BookCardsRun& run, App& app);
// "Review AI suggestions", while review_open is set.
void aigen_review_dialog(AigenState& st, App& app);

// Drives a page through the chain while it arrives: builds and opens the chain when the image
// starts, pulls the whole rows the front end's stream holds after each band, ends the page.
#pragma once

#include "CAttributeMemberPort.h"
#include "CInputStage.h"

class COutputSinkNode;
class CFormatConverter;

class CPipelinePump : public virtual CInputStage {
 public:
  explicit CPipelinePump(AttributeBus* bus);
  ~CPipelinePump() override;

  // Called when a page starts, before the chain is built; a non-zero status fails the page.
  virtual PipelineStatus BeforePass() { return 0; }
  // For a pass run in one go over a stored image; the streamed pass does not call it.
  virtual PipelineStatus AfterPass() { return 0; }

  PipelineStatus OnInputStart();
  void OnInputData();
  void OnInputEnd();

  COutputSinkNode* Sink() const { return sink; }
  CFormatConverter* Converter() const { return formatConverter; }
  bool PassOpen() const { return passOpen; }

 protected:
  COutputSinkNode* sink = nullptr;
  AttributeBus* pumpBus;
  CFormatConverter* formatConverter = nullptr;
  CAttributeMemberPort<CPipelinePump>* pumpPort = nullptr;

 private:
  void OnPumpEvent(int32_t id);
  void AttachOutput(CTransformNode* node);
  // Records a failed start on the bus (the engine fails the page) and keeps the page's pulls off.
  PipelineStatus FailStart(PipelineStatus status);
  bool passOpen = false;
};

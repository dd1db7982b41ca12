// Keeping the frame where the user needs it: always on top and following another window.

#include "app/Unit1.h"

void TFrmMain::btn_on_topClick()
{
}

void TFrmMain::Siemprearriba1Click()
{
}

void TFrmMain::Mantenerposicin1Click()
{
}

void TFrmMain::TimerPosTimer()
{
}

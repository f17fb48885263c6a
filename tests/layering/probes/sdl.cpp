// Declares SDL_Init by hand, so the reference to SDL shows as a symbol, without any SDL include.
extern "C" int SDL_Init(unsigned flags);

int ProbeSdl() {
  return SDL_Init(0);
}

class Pipe {
  public void Drain(void) { }
  public void Fill(void) { }
};
class Valve {
  Pipe pipe;
  public void Turn(void) { pipe.Fill(); }
};

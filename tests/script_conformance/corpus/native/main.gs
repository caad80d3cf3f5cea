class Engine {
  public native void Start(int power);
  public native void Start(int power);
  public void Run(void) { Start(3); }
};
